#!/usr/bin/env bash
# fat12-full: 2 MiB FAT12 volume (no partition table, 512-byte clusters, one FAT) of 4082 clusters, the most mkfs.fat gives FAT12: PAD.BIN (zeros) over clusters 2-4071, then TOP.BIN over clusters 4072-4081, whose numbers from FF0h on are also the width's reserved values
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
blank "$out" $(( 4110 * 512 ))
mkfs.fat -F 12 -s 1 -f 1 -r 16 -n FAT12FULL --invariant -i 12F012F0 "$out" >/dev/null
blank pad.bin $(( 4070 * 512 ))
mcopy -i "$out" pad.bin ::/PAD.BIN
content top.bin $(( 10 * 512 - 30 )) top
mcopy -i "$out" top.bin ::/TOP.BIN
[ "$(mshowfat -i "$out" ::/TOP.BIN)" = "::/TOP.BIN <4072-4081>" ] || { echo "unexpected chain" >&2; exit 1; }
fallocate --dig-holes "$out"
