#!/usr/bin/env bash
# lost-fat: A 355 MiB disk whose MBR (sector 0) is zeros, holding five FAT volumes made by mkfs.fat and filled by mtools, their boot sectors zeroed: a 4 MiB FAT12 at 2048 (2 KiB clusters); a 32 MiB FAT16 at 12288 with large files (so that table sectors past the first hold chains) and nested folders; a 16 MiB FAT16 at 77777 whose folders are all first-level; a 36 MiB FAT32 at 110601 with 512-byte clusters whose backup boot sector (its sixth) survives; a 264 MiB FAT32 at 184320 with 4 KiB clusters, backup boot sector zeroed too. NAME.files has a line a volume: what fsstat gave of it before the damage (type, cluster size, absolute data start, both tables, the FAT12/16 root region or FAT32 root cluster, and the boot sector left, -1 for none, the first sectors of its subfolders and the names fls lists in its root).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
facts=${out%.img}.files
: >"$facts"
total=727040
blank "$out" $(( total * 512 ))

# A FAT12 volume with nested folders, its files filling five of its six
# table sectors.
fat v12.img 8192 12 2048 LOSTFAT12 12120000 -s 4
fat_fill v12.img mkdir DOCS mkdir DOCS/LETTERS mkdir PICS \
  file DOCS/REPORT.TXT 700000 report file DOCS/LETTERS/MAY.TXT 500000 may \
  file PICS/HOUSE.RAW 900000 house file PICS/GARDEN.RAW 600000 garden file PICS/TREE.RAW 1000000 tree file README.TXT 3000 readme
fat_facts fat12 v12.img 2048 -1

# A FAT16 volume with large files.
fat v16a.img 65536 16 12288 LOSTFAT16A 16160000 -s 4
fat_fill v16a.img file BIG1.BIN 4000000 big1 file BIG2.BIN 3000000 big2 mkdir DATA mkdir DATA/LOGS \
  file DATA/TABLE.DAT 2000000 table file DATA/LOGS/JAN.LOG 300000 jan file DATA/LOGS/FEB.LOG 250000 feb
fat_facts fat16-large v16a.img 12288 -1

# A FAT16 volume whose folders all stand in the root.
fat v16b.img 32768 16 77777 LOSTFAT16B 16170000 -s 4
fat_fill v16b.img file NOTES.TXT 2000 notes mkdir ALPHA mkdir BETA mkdir GAMMA mkdir DELTA \
  file ALPHA/A.BIN 1200000 alpha file BETA/B.BIN 1100000 beta file GAMMA/C.BIN 900000 gamma \
  file DELTA/D.BIN 800000 delta file GAMMA/SMALL.TXT 900 small
fat_facts fat16-flat v16b.img 77777 -1

# A FAT32 volume of 512-byte clusters; only its backup boot sector is left.
fat v32a.img 73728 32 110601 LOSTFAT32A 32320000 -s 1
fat_fill v32a.img mkdir PROJ mkdir PROJ/SRC mkdir PROJ/DOC file PROJ/SRC/MAIN.C 300000 main \
  file PROJ/SRC/UTIL.C 200000 util file PROJ/DOC/GUIDE.TXT 400000 guide file TOP.TXT 5000 top
fat_facts fat32-s1 v32a.img 110601 $(( 110601 + 6 ))

# A FAT32 volume of 4 KiB clusters.
fat v32b.img 540672 32 184320 LOSTFAT32B 32330000 -s 8
fat_fill v32b.img mkdir MUSIC mkdir MUSIC/ROCK mkdir MUSIC/JAZZ mkdir VIDEO \
  file MUSIC/ROCK/SONG1.MP3 3000000 song1 file MUSIC/JAZZ/SONG2.MP3 2500000 song2 \
  file VIDEO/CLIP.AVI 4000000 clip file INDEX.TXT 4000 index
fat_facts fat32-s8 v32b.img 184320 -1

# Into the disk, then the damage: every boot sector but the first FAT32's
# backup.
place v12.img "$out" 2048
place v16a.img "$out" 12288
place v16b.img "$out" 77777
place v32a.img "$out" 110601
place v32b.img "$out" 184320
for sector in 2048 12288 77777 110601 184320 $(( 184320 + 6 )); do
  dd if=/dev/zero of="$out" bs=512 seek="$sector" count=1 conv=notrunc status=none
done
rm -f v12.img v16a.img v16b.img v32a.img v32b.img part.bin
