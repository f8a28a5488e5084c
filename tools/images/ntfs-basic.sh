#!/usr/bin/env bash
# ntfs-basic: 8 MiB bare NTFS volume (512-byte sectors, 4 KiB clusters): a resident file, a fragmented file, a named stream and a folder of 40 files whose index needs INDX blocks
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1

ntfs "$out" 16384 0 NTFSBASIC
ntfs_mkdir "$out" Folder
content small.txt 300 small
ntfscp -q "$out" small.txt small.txt
for i in $(seq -w 1 40); do
  content "f$i.txt" 20 "file $i"
  ntfscp -q "$out" "f$i.txt" "Folder/A file with a longer name number $i.txt"
done
# A file in pieces: written into the holes that two removed files leave.
for i in 1 2 3; do
  content "block$i.bin" $(( 4 * 4096 )) "block$i"
  ntfscp -q "$out" "block$i.bin" "block$i.bin"
done
blank filler $(( ($(ntfs_free "$out") - 8) * 4096 ))
ntfscp -q "$out" filler filler
ntfs_rm "$out" block1.bin block3.bin
content pieces.bin $(( 12 * 4096 - 100 )) pieces
ntfscp -q "$out" pieces.bin pieces.bin
ntfs_rm "$out" filler
content stream.txt 2000 stream
ntfscp -q -N notes "$out" stream.txt small.txt
