#!/usr/bin/env bash
# fat16-s2048: 20 MiB FAT16 volume (no partition table) with 2048-byte sectors, 4 KiB clusters and one FAT: PIECE1-4.BIN, "Fragmented file.bin" written after PIECE2.BIN and PIECE4.BIN were deleted (first fit: in their holes and after the last piece), a folder "Work files" with a file, and the deleted "Gone file.txt"
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8
out=$1
blank "$out" $(( 20 * 1024 * 1024 ))
mkfs.fat -F 16 -S 2048 -s 2 -f 1 -n FAT16S2048 --invariant -i 16204816 "$out" >/dev/null
for i in 1 2 3 4 5; do
  content "piece$i.bin" $(( 2 * 4096 )) "piece$i"
  mcopy -i "$out" "piece$i.bin" "::/PIECE$i.BIN"
done
mdel -i "$out" ::/PIECE2.BIN ::/PIECE4.BIN
content fragmented.bin $(( 5 * 4096 + 100 )) fragmented
mcopy -i "$out" fragmented.bin "::/Fragmented file.bin"
mmd -i "$out" "::/Work files"
content notes.txt 9000 notes
mcopy -i "$out" notes.txt "::/Work files/Notes for the week.txt"
content gone.txt 5000 gone
mcopy -i "$out" gone.txt "::/Gone file.txt"
mdel -i "$out" "::/Gone file.txt"
