#!/usr/bin/env bash
# sample: 96 MiB MBR disk: NTFS, FAT32, FAT16 and (logical) FAT12 volumes with folders, long names, a fragmented file and deleted files
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1

# Partition layout in 512-byte sectors.
ntfs_start=2048;    ntfs_size=65536     # 32 MiB, type 07h
fat32_start=67584;  fat32_size=81920    # 40 MiB, type 0Ch
fat16_start=149504; fat16_size=32768    # 16 MiB, type 06h
ext_start=182272;   ext_size=12288      # extended, type 05h
fat12_start=184320; fat12_size=8192     # 4 MiB logical, type 01h

blank "$out" $(( 96 * 1024 * 1024 ))
sfdisk -q --no-reread --no-tell-kernel "$out" <<SFDISK
label: dos
label-id: 0x42524e44
unit: sectors

start=$ntfs_start, size=$ntfs_size, type=7, bootable
start=$fat32_start, size=$fat32_size, type=c
start=$fat16_start, size=$fat16_size, type=6
start=$ext_start, size=$ext_size, type=5
start=$fat12_start, size=$fat12_size, type=1
SFDISK

# Files shared by the volumes.
content readme.txt 1200 "Brindemar sample disk"
content "A long file name for testing.txt" 3000 long
content report.doc 9000 report
content photo.jpg 20000 photo
content tiny.txt 40 tiny

# fill_fat VOLUME CLUSTER_BYTES: folders, long names, deleted files and a file
# fragmented by writing it into the holes left by deleted ones.
fill_fat() {
  local v=$1 c=$2
  mmd -i "$v" ::/DOCS ::/DOCS/Reports "::/Photos 2024" ::/Empty
  mcopy -i "$v" -m readme.txt ::/README.TXT
  mcopy -i "$v" -m "A long file name for testing.txt" "::/A long file name for testing.txt"
  mcopy -i "$v" -m report.doc ::/DOCS/Reports/Q1.DOC
  mcopy -i "$v" -m photo.jpg "::/Photos 2024/Holiday at the lake.jpg"
  local i
  for i in 1 2 3 4 5 6; do
    content "piece$i.bin" $(( 2 * c )) "piece$i"
    mcopy -i "$v" -m "piece$i.bin" "::/PIECE$i.BIN"
  done
  mdel -i "$v" ::/PIECE2.BIN ::/PIECE4.BIN
  fsinfo_forget "$v"
  content fragmented.bin $(( 5 * c + 100 )) fragmented
  mcopy -i "$v" -m fragmented.bin "::/Fragmented file.bin"
  content deleted.txt 2500 deleted
  mcopy -i "$v" -m deleted.txt "::/DOCS/Deleted notes.txt"
  mcopy -i "$v" -m tiny.txt ::/DOCS/GONE.TXT
  mdel -i "$v" "::/DOCS/Deleted notes.txt" ::/DOCS/GONE.TXT
}

fat fat32.vol $fat32_size 32 $fat32_start FAT32SAMPLE 3a3b3c32 -s 1
fill_fat fat32.vol 512
fat fat16.vol $fat16_size 16 $fat16_start FAT16SAMPLE 3a3b3c16 -s 4
fill_fat fat16.vol 2048
fat fat12.vol $fat12_size 12 $fat12_start FAT12SAMPLE 3a3b3c12 -s 2
fill_fat fat12.vol 1024

# NTFS: the same folders; in the root a resident file, long names, and a
# file fragmented by filling the volume, removing two files in the middle and
# writing into what is left; deleted files in DOCS (one with its data in
# clusters, one resident) in the records the removed files left.
ntfs ntfs.vol $ntfs_size $ntfs_start NTFSSAMPLE
ntfs_mkdir ntfs.vol DOCS DOCS/Reports "Photos 2024" Empty
ntfscp -q ntfs.vol readme.txt README.TXT
ntfscp -q ntfs.vol tiny.txt tiny.txt
ntfscp -q ntfs.vol "A long file name for testing.txt" "A long file name for testing.txt"
ntfscp -q ntfs.vol report.doc DOCS/Reports/Q1.DOC
ntfscp -q ntfs.vol photo.jpg "Photos 2024/Holiday at the lake.jpg"
for i in 1 2 3 4; do
  content "block$i.bin" $(( 5 * 4096 )) "block$i"
  ntfscp -q ntfs.vol "block$i.bin" "block$i.bin"
done
blank filler $(( ($(ntfs_free ntfs.vol) - 8) * 4096 ))
ntfscp -q ntfs.vol filler filler
ntfs_rm ntfs.vol block2.bin block4.bin
content fragmented.bin $(( 11 * 4096 - 100 )) fragmented
ntfscp -q ntfs.vol fragmented.bin "Fragmented file.bin"
ntfs_rm ntfs.vol filler
ntfs_deleted ntfs.vol deleted.txt "DOCS/Deleted notes.txt" tiny.txt DOCS/GONE.TXT

place ntfs.vol "$out" $ntfs_start
place fat32.vol "$out" $fat32_start
place fat16.vol "$out" $fat16_start
place fat12.vol "$out" $fat12_start
