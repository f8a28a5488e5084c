#!/usr/bin/env bash
# fat-partitioned: 64 MiB MBR disk with three FAT volumes made by mkfs.fat for their partitions: FAT12 (primary at 2048, 1 KiB clusters), FAT16 (logical at 12288, 2 KiB clusters) and FAT32 (primary at the odd sector 45057, 512-byte clusters, about 80,000 of them); each holds README.TXT, DOCS/Reports/Q1.DOC, a long-named file, "Fragmented file.bin" (written into the holes of two deleted pieces) and the deleted DOCS/GONE.TXT; the FAT32 one also low.bin over clusters 3-302 and the deleted DELETED.BIN from cluster 65637 on, whose entry lost the high word of its start cluster (its low word points into low.bin), MIDDLE.BIN over clusters 1160-1179 (in the table's tenth sector) and HIGH.BIN from cluster 70000 on; NAME.files lists the volumes' starts and DELETED.BIN: cluster, size, SHA-256
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1

fat12_start=2048;   fat12_size=8192     # 4 MiB, type 01h
ext_start=10240;    ext_size=34816      # extended, type 05h
fat16_start=12288;  fat16_size=32768    # 16 MiB logical, type 06h
fat32_start=45057;  fat32_size=81920    # 40 MiB at an odd sector, type 0Ch

blank "$out" $(( 64 * 1024 * 1024 ))
sfdisk -q --no-reread --no-tell-kernel "$out" <<SFDISK
label: dos
label-id: 0x46415450
unit: sectors

start=$fat12_start, size=$fat12_size, type=1
start=$ext_start, size=$ext_size, type=5
start=$fat32_start, size=$fat32_size, type=c
start=$fat16_start, size=$fat16_size, type=6
SFDISK

content readme.txt 1200 "Brindemar FAT disk"
content "A long file name for testing.txt" 3000 long
content report.doc 9000 report
content tiny.txt 40 tiny

# fill VOLUME CLUSTER_BYTES
fill() {
  local v=$1 c=$2 i
  mmd -i "$v" ::/DOCS ::/DOCS/Reports
  mcopy -i "$v" -m readme.txt ::/README.TXT
  mcopy -i "$v" -m "A long file name for testing.txt" "::/A long file name for testing.txt"
  mcopy -i "$v" -m report.doc ::/DOCS/Reports/Q1.DOC
  for i in 1 2 3 4; do
    content "piece$i.bin" $(( 2 * c )) "piece$i"
    mcopy -i "$v" -m "piece$i.bin" "::/PIECE$i.BIN"
  done
  mdel -i "$v" ::/PIECE2.BIN
  fsinfo_forget "$v"
  content fragmented.bin $(( 5 * c + 100 )) fragmented
  mcopy -i "$v" -m fragmented.bin "::/Fragmented file.bin"
  mcopy -i "$v" -m tiny.txt ::/DOCS/GONE.TXT
  mdel -i "$v" ::/DOCS/GONE.TXT
}

fat fat12.vol $fat12_size 12 $fat12_start FATPART12 46415012 -s 2
fill fat12.vol 1024
fat fat16.vol $fat16_size 16 $fat16_start FATPART16 46415016 -s 4
fill fat16.vol 2048

fat fat32.vol $fat32_size 32 $fat32_start FATPART32 46415032 -s 1
content low.bin $(( 300 * 512 )) low
mcopy -i fat32.vol -m low.bin ::/low.bin
fill fat32.vol 512
# The FSInfo sector's next-free hint: DELETED.BIN starts after it.
le_write fat32.vol $(( 512 + 0x1EC )) 65636 4
content deleted.bin 8000 deleted
mcopy -i fat32.vol -m deleted.bin ::/DELETED.BIN
[ "$(mshowfat -i fat32.vol ::/low.bin ::/DELETED.BIN | tr -d '\n')" = "::/low.bin <3-302>::/DELETED.BIN <65637-65652>" ] || {
  echo "unexpected chains" >&2
  exit 1
}
# A live file far above cluster 4095, in the root.
le_write fat32.vol $(( 512 + 0x1EC )) 69999 4
content high.bin 3000 high
mcopy -i fat32.vol -m high.bin ::/HIGH.BIN
[ "$(mshowfat -i fat32.vol ::/HIGH.BIN | tr -d '\n')" = "::/HIGH.BIN <70000-70005>" ] || {
  echo "unexpected chain of HIGH.BIN" >&2
  exit 1
}
# A file whose table entries fill part of the table's tenth sector.
le_write fat32.vol $(( 512 + 0x1EC )) 1159 4
content middle.bin $(( 20 * 512 )) middle
mcopy -i fat32.vol -m middle.bin ::/MIDDLE.BIN
[ "$(mshowfat -i fat32.vol ::/MIDDLE.BIN | tr -d '\n')" = "::/MIDDLE.BIN <1160-1179>" ] || {
  echo "unexpected chain of MIDDLE.BIN" >&2
  exit 1
}
mdel -i fat32.vol ::/DELETED.BIN
# The deleted entry's high cluster word, in the root folder (cluster 2).
root=$(( $(le_number 14 2 fat32.vol) + 2 * $(le_number 36 4 fat32.vol) ))
entry=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(512); print(d.find(b"\xe5ELETED BIN"))' \
  <(dd if=fat32.vol bs=512 skip="$root" count=1 status=none))
[ "$entry" -ge 0 ]
le_write fat32.vol $(( root * 512 + entry + 20 )) 0 2

place fat12.vol "$out" $fat12_start
place fat16.vol "$out" $fat16_start
place fat32.vol "$out" $fat32_start
{
  echo "FAT12 $fat12_start $fat12_size"
  echo "FAT16 $fat16_start $fat16_size"
  echo "FAT32 $fat32_start $fat32_size"
  echo "DELETED.BIN 65637 8000 $(sha256sum deleted.bin | cut -d' ' -f1)"
} >"${out%.img}.files"
