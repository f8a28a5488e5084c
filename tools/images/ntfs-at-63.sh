#!/usr/bin/env bash
# ntfs-at-63: 16 MiB MBR disk with one 8 MiB NTFS partition (type 07h) at
# sector 63, a classic track-aligned start, its volume (4 KiB clusters,
# hidden sectors 63) holding the files of ntfs-c4096: resident.txt,
# empty.txt, DOCS/notes.txt, fragmented.bin, large.bin, Packed/packed.txt;
# NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
blank "$out" $(( 16 * 1024 * 1024 ))
sfdisk -q --no-reread --no-tell-kernel "$out" <<'TABLE' >/dev/null
label: dos
label-id: 0x4e544633
unit: sectors

start=63, size=16384, type=7
TABLE
blank vol.img $(( 16384 * 512 ))
mkntfs -F -Q -T -q -p 63 -H 255 -S 63 -L AT63 -c 4096 vol.img >/dev/null 2>&1
{
  echo "mkdir DOCS"
  echo "file resident.txt 200 text resident"
  echo "file empty.txt 0 zeros empty"
  echo "file DOCS/notes.txt 5000 text notes"
  echo "fragment fragmented.bin $(( 6 * 4096 + 100 )) numbered fragmented 4096"
  echo "file large.bin $(( 2 * 1024 * 1024 )) random large"
  echo "mkdir Packed"
  echo "compress Packed"
  echo "file Packed/packed.txt $(( 3 * 16 * 4096 + 1000 )) text packed"
} | ntfs_build vol.img
place vol.img "$out" 63
mv vol.files "${out%.img}.files"
