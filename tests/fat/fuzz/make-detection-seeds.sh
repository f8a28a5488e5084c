#!/usr/bin/env bash
# Makes the seed corpus of FatDetectionFuzz: 4 MiB disks, each holding one
# FAT12, FAT16 or FAT32 volume at an odd sector with nested folders and
# files (most of them zeros), its boot sector zeroed (of the FAT32 volume, too large for the
# disk, the part that holds its tables and files), kept as its sectors that are not zero in
# the target's input form: a 3-byte little-endian sector number, then the
# sector's 512 bytes.
#   tests/fat/fuzz/make-detection-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../tools/images/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$here/FatDetectionFuzz.corpus
mkdir -p "$out"
cd "$work"

for bits in 12 16 32; do
  sectors=8000
  [ "$bits" = 32 ] && sectors=69632
  fat vol.img "$sectors" "$bits" 101 SEED$bits 0000$bits$bits -s $([ "$bits" = 12 ] && echo 4 || echo 1)
  fat_fill vol.img mkdir DOCS mkdir DOCS/OLD mkdir PICS file TOP.TXT 3000 top
  # Files of zeros: their chains fill table sectors, their data is no
  # part of the seed.
  for f in DOCS/A.BIN DOCS/OLD/B.BIN PICS/C.BIN; do
    head -c $([ "$bits" = 12 ] && echo 1200000 || echo 900000) /dev/zero >zero.bin
    mcopy -i vol.img zero.bin "::/$f"
  done
  blank disk.img $(( 8192 * 512 ))
  truncate -s $(( 8000 * 512 )) vol.img
  place vol.img disk.img 101
  dd if=/dev/zero of=disk.img bs=512 seek=101 count=1 conv=notrunc status=none
  python3 - disk.img "$out/fat$bits.bin" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as f:
    for s in range(len(data) // 512):
        sector = data[s * 512:(s + 1) * 512]
        if any(sector):
            f.write(s.to_bytes(3, 'little') + sector)
PY
done
