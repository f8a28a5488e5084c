#!/usr/bin/env bash
# ntfs-compressed: 8 MiB NTFS volume (no partition table, 4 KiB clusters, so
# 64 KiB compression units) made with mkntfs -C, every file compressed:
# text.txt (300000 bytes of text, 5 units), random.bin (150000 random bytes,
# stored plainly), mixed.bin (400000 bytes in 64 KiB pieces of text, random
# bytes and zeros in turn), zeros.bin (200000 zeros, all sparse), tail.txt
# (65536 + 3000 bytes of text), small.txt (300 bytes, resident),
# DOCS/inside.txt (a folder's file, 100000 bytes of text); NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 8 * 1024 * 1024 )) COMPRESSED -C
ntfs_build "$1" <<'LIST'
file text.txt 300000 text text
file random.bin 150000 random random
file mixed.bin 400000 mixed mixed
file zeros.bin 200000 zeros zeros
file tail.txt 68536 text tail
file small.txt 300 text small
mkdir DOCS
file DOCS/inside.txt 100000 text inside
LIST
