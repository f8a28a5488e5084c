#!/usr/bin/env bash
# lost-fat-reserved: A 56 MiB disk whose MBR (sector 0) is zeros, holding two FAT volumes whose boot sectors survive but lie far below their tables: a 36 MiB FAT32 at 2048 with 512-byte clusters and 2048 reserved sectors, and a 16 MiB FAT16 at 80000 with 2 KiB clusters and 700 reserved sectors, each with nested folders and files. NAME.files as lost-fat's.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
facts=${out%.img}.files
: >"$facts"
blank "$out" $(( 114688 * 512 ))

fat v32.img 73728 32 2048 RESERVED32 32480000 -s 1 -R 2048
fat_fill v32.img mkdir WORK mkdir WORK/OLD file WORK/PLAN.TXT 400000 plan file WORK/OLD/DRAFT.TXT 300000 draft
fat_facts fat32-r2048 v32.img 2048 2048

fat v16.img 32768 16 80000 RESERVED16 16070000 -s 4 -R 700
fat_fill v16.img mkdir BOOKS mkdir BOOKS/SCI file BOOKS/SCI/ONE.TXT 900000 one file BOOKS/TWO.TXT 800000 two file THREE.TXT 1200000 three
fat_facts fat16-r700 v16.img 80000 80000

place v32.img "$out" 2048
place v16.img "$out" 80000
rm -f v32.img v16.img part.bin
