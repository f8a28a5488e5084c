#!/usr/bin/env bash
# ntfs-mft100k: 160 MiB NTFS volume (no partition table, 4 KiB clusters) for
# benchmarks, about 100,000 MFT records in use: folders D001 ... D100 of 1000
# files each, f000001.txt ... f001000.txt, each 40 bytes (resident) of
# numbered lines tagged with its path ("D001/f000001.txt 00000001"...);
# NAME.files lists D001/f000001.txt and D100/f001000.txt only
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 160 * 1024 * 1024 )) MFT100K
folders=$(seq -f 'D%03g' 1 100 | tr '\n' ' ')
printf 'mkdir %s\nfiles 1000 40 %s\n' "$folders" "$folders" | ntfs_build "$1"
