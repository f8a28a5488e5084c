#!/usr/bin/env bash
# fat-folder9000: 300 MiB FAT32 volume (no partition table, 4 KiB clusters) whose folder BIG holds 9,000 empty files "0001 Long name.txt" ... "9000 Long name.txt" (a long-name piece and a short entry each: 18,002 slots over 141 clusters); for the listing benchmark
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8
out=$1
blank "$out" $(( 300 * 1024 * 1024 ))
mkfs.fat -F 32 -s 8 -n FOLDER9000 --invariant -i 90009000 "$out" >/dev/null
mkdir files
for i in $(seq -w 1 9000); do : >"files/$i Long name.txt"; done
touch -d @"$SOURCE_DATE_EPOCH" files/*
mmd -i "$out" ::/BIG
mcopy -i "$out" files/* ::/BIG/
