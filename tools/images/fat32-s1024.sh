#!/usr/bin/env bash
# fat32-s1024: 80 MiB FAT32 volume (no partition table) with 1024-byte sectors and clusters, two FATs: PIECE1-4.BIN, "Fragmented file.bin" written after PIECE2.BIN and PIECE4.BIN were deleted and the FSInfo next-free hint was cleared (so it fills their holes), DOCS/Reports/Q1.DOC, and the deleted DOCS/GONE.TXT
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8
out=$1
blank "$out" $(( 80 * 1024 * 1024 ))
mkfs.fat -F 32 -S 1024 -s 1 -n FAT32S1024 --invariant -i 32102432 "$out" >/dev/null
for i in 1 2 3 4; do
  content "piece$i.bin" $(( 3 * 1024 )) "piece$i"
  mcopy -i "$out" "piece$i.bin" "::/PIECE$i.BIN"
done
mdel -i "$out" ::/PIECE2.BIN ::/PIECE4.BIN
# The next-free hint of the FSInfo sector (sector 1) unknown.
le_write "$out" $(( 1024 + 0x1EC )) $(( 0xFFFFFFFF )) 4
content fragmented.bin $(( 8 * 1024 + 300 )) fragmented
mcopy -i "$out" fragmented.bin "::/Fragmented file.bin"
mmd -i "$out" ::/DOCS ::/DOCS/Reports
content q1.doc 7000 q1
mcopy -i "$out" q1.doc ::/DOCS/Reports/Q1.DOC
content gone.txt 2500 gone
mcopy -i "$out" gone.txt ::/DOCS/GONE.TXT
mdel -i "$out" ::/DOCS/GONE.TXT
