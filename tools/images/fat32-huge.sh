#!/usr/bin/env bash
# fat32-huge: 8 GiB sparse FAT32 volume (no partition table, 512-byte clusters, one FAT) of more than 2^24 clusters: low.bin over clusters 3-202; "High file.bin" written from cluster 16777227 on (its table entries in the FAT's sector 131072 and after); the deleted DELETED.BIN from cluster 65636 on, whose entry lost the high word of its start cluster (as Windows clears it), so that its low word points into low.bin; NAME.files lists DELETED.BIN: cluster, size, SHA-256
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
blank "$out" $(( 16912900 * 512 ))
mkfs.fat -F 32 -s 1 -f 1 -n FAT32HUGE --invariant -i 32323232 "$out" >/dev/null
# The FSInfo sector's next-free hint: the next file starts after it.
hint() { le_write "$out" $(( 512 + 0x1EC )) "$1" 4; }
content low.bin $(( 200 * 512 )) low
mcopy -i "$out" low.bin ::/low.bin
content deleted.bin 8000 deleted
hint 65635
mcopy -i "$out" deleted.bin ::/DELETED.BIN
content high.bin $(( 40 * 512 - 10 )) high
hint 16777226
mcopy -i "$out" high.bin "::/High file.bin"
[ "$(mshowfat -i "$out" ::/low.bin ::/DELETED.BIN "::/High file.bin" | tr -d '\n')" = \
  "::/low.bin <3-202>::/DELETED.BIN <65636-65651>::/High file.bin <16777227-16777266>" ] || {
  echo "unexpected chains" >&2
  exit 1
}
mdel -i "$out" ::/DELETED.BIN
# The deleted entry's high cluster word, in the root folder (cluster 2).
root=$(( $(le_number 14 2 "$out") + $(le_number 36 4 "$out") ))
entry=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(512 * 16); print(d.find(b"\xe5ELETED BIN"))' \
  <(dd if="$out" bs=512 skip="$root" count=16 status=none))
[ "$entry" -ge 0 ]
le_write "$out" $(( root * 512 + entry + 20 )) 0 2
echo "DELETED.BIN 65636 8000 $(sha256sum deleted.bin | cut -d' ' -f1)" >"${out%.img}.files"
# The table as mkfs.fat wrote it is mostly zeros: sparse again.
fallocate --dig-holes "$out"
