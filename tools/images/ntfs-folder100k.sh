#!/usr/bin/env bash
# ntfs-folder100k: 256 MiB MBR disk with one 200 MiB NTFS partition (type
# 07h) at sector 2048 (4 KiB clusters, hidden sectors 2048), for benchmarks:
# one folder BIG of 100,000 files f000001.txt ... f100000.txt, each 40
# bytes (resident) of numbered lines tagged with its path, and small.txt
# beside it; NAME.files lists BIG/f000001.txt and BIG/f100000.txt only
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
sectors=$(( 200 * 2048 ))
blank "$out" $(( 256 * 1024 * 1024 ))
sfdisk -q --no-reread --no-tell-kernel "$out" <<TABLE >/dev/null
label: dos
label-id: 0x4e544634
unit: sectors

start=2048, size=$sectors, type=7
TABLE
blank vol.img $(( sectors * 512 ))
mkntfs -F -Q -T -q -p 2048 -H 255 -S 63 -L FOLDER100K -c 4096 vol.img >/dev/null 2>&1
printf 'mkdir BIG\nfile small.txt 100 text small\nfiles 100000 40 BIG\n' | ntfs_build vol.img
place vol.img "$out" 2048
mv vol.files "${out%.img}.files"
