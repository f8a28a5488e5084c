#!/usr/bin/env bash
# Makes the seed corpora of FatVolumeFuzz and ClusterLinkFuzz: small FAT12,
# FAT16 and FAT32 volumes made with the image kit's tools (long and deleted
# names, folders, fragments, a looping chain), each kept as its sectors that
# are not zero in the targets' input form: a 3-byte little-endian sector
# number, then the sector's 512 bytes; ClusterLinkFuzz also gets the kit's
# fat-lost volume (lost folders, a chain of 150 runs) without its files'
# data, which linking never reads.
#   tests/fat/fuzz/make-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../tools/images/lib.sh"
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$here/FatVolumeFuzz.corpus
mkdir -p "$out"
cd "$work"

# sector_list VOLUME SEEDS [DATA-TAGS]: sectors that hold a line of the
# kit's content with one of the tags (a regular expression) are left out.
sector_list() {
  python3 - "$1" "$2" "${3:-}" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
tags = re.compile(rb'(' + sys.argv[3].encode() + rb') \d{8}\n') if sys.argv[3] else None
with open(sys.argv[2], 'wb') as f:
    for s in range(len(data) // 512):
        sector = data[s * 512:(s + 1) * 512]
        if any(sector) and not (tags and tags.search(sector)):
            f.write(s.to_bytes(3, 'little') + sector)
PY
}

# fill VOLUME: a few files and folders of each kind.
fill() {
  local v=$1
  content a.txt 3000 a
  content b.bin 9000 b
  mmd -i "$v" ::/DOCS "::/DOCS/Sub folder"
  mcopy -i "$v" a.txt ::/README.TXT
  mcopy -i "$v" b.bin "::/A long name for a file.bin"
  mcopy -i "$v" a.txt "::/DOCS/Привет мир.txt"
  mcopy -i "$v" a.txt "::/DOCS/Sub folder/$(printf 'L%.0s' $(seq 1 60)).txt"
  mcopy -i "$v" a.txt ::/GONE.TXT
  mcopy -i "$v" b.bin ::/AFTER.BIN
  mdel -i "$v" ::/GONE.TXT
  mcopy -i "$v" b.bin "::/Fragmented.bin"
  mcopy -i "$v" a.txt "::/Deleted long name.txt"
  mdel -i "$v" "::/Deleted long name.txt"
}

blank f12.img $(( 1440 * 1024 ))
mkfs.fat -F 12 -n F12 --invariant -i 12 f12.img >/dev/null
fill f12.img
sector_list f12.img "$out/fat12.bin"

blank f16.img $(( 8 * 1024 * 1024 ))
mkfs.fat -F 16 -s 2 -n F16 --invariant -i 16 f16.img >/dev/null
fill f16.img
sector_list f16.img "$out/fat16.bin"
# The same with README.TXT's chain looping back into itself.
le_write f16.img $(( ($(le_number 14 2 f16.img) ) * 512 + 5 * 2 )) 4 2
sector_list f16.img "$out/fat16-loop.bin"

blank f32.img $(( 34 * 1024 * 1024 ))
mkfs.fat -F 32 -s 1 -f 1 -n F32 --invariant -i 32 f32.img >/dev/null
fill f32.img
sector_list f32.img "$out/fat32.bin"
ls -la "$out"

link=$here/ClusterLinkFuzz.corpus
mkdir -p "$link"
cp "$out"/*.bin "$link"/
lost=$("$here/../../../tools/images/make" fat-lost "$work/kit")
sector_list "$lost" "$link/fat16-lost.bin" 'pad[0-9]{3}|many|inside'
ls -la "$link"
