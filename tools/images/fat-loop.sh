#!/usr/bin/env bash
# fat-loop: 16 MiB FAT16 volume (no partition table, 2 KiB clusters) with damaged chains, patched in both FATs after mtools wrote the files (fsck.fat -n calls them circular): LOOP.BIN (6 clusters for 12000 bytes; its third cluster links back to its second), SELF.BIN (its first cluster links to itself), SPLIT.BIN (two runs; the last cluster of the second links into the middle of the first), and the whole GOOD.TXT after them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
blank "$out" $(( 16 * 1024 * 1024 ))
mkfs.fat -F 16 -s 4 -n FATLOOP --invariant -i 100F100F "$out" >/dev/null
content loop.bin 12000 loop
mcopy -i "$out" loop.bin ::/LOOP.BIN      # clusters 2-7
content self.bin 5000 self
mcopy -i "$out" self.bin ::/SELF.BIN      # clusters 8-10
content hole.bin 4096 hole
mcopy -i "$out" hole.bin ::/HOLE.BIN      # clusters 11-12
content tail.bin 4096 tail
mcopy -i "$out" tail.bin ::/TAIL.BIN      # clusters 13-14
mdel -i "$out" ::/HOLE.BIN
content split.bin 14000 split
mcopy -i "$out" split.bin ::/SPLIT.BIN    # clusters 11-12, then 15-19
content good.txt 3000 good
mcopy -i "$out" good.txt ::/GOOD.TXT
[ "$(mshowfat -i "$out" ::/LOOP.BIN ::/SELF.BIN ::/SPLIT.BIN | tr -d '\n')" = \
  "::/LOOP.BIN <2-7>::/SELF.BIN <8-10>::/SPLIT.BIN <11-12> <15-19>" ] || { echo "unexpected chains" >&2; exit 1; }
reserved=$(le_number 14 2 "$out")
per_fat=$(le_number 22 2 "$out")
# link CLUSTER NEXT: in both tables.
link() {
  local f
  for f in 0 1; do le_write "$out" $(( (reserved + f * per_fat) * 512 + $1 * 2 )) "$2" 2; done
}
link 4 3
link 8 8
link 19 12
