#!/usr/bin/env bash
# ntfs-folder100k: 200 MiB NTFS volume (no partition table, 4 KiB clusters)
# for benchmarks: one folder BIG of 100,000 files f000001.txt ...
# f100000.txt, each 40 bytes (resident) of numbered lines tagged with its
# path, and a file small.txt beside it; NAME.files lists BIG/f000001.txt
# and BIG/f100000.txt only
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 200 * 1024 * 1024 )) FOLDER100K
printf 'mkdir BIG\nfile small.txt 100 text small\nfiles 100000 40 BIG\n' | ntfs_build "$1"
