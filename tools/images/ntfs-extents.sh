#!/usr/bin/env bash
# ntfs-extents: 16 MiB NTFS volume (no partition table, 512-byte clusters)
# with files of very many attribute records: Links/l0001.txt ...
# l1200.txt, 1,200 hard links of one file (1,200 $FILE_NAMEs over some 150
# extension records, named by a non-resident $ATTRIBUTE_LIST of some 40 KB),
# and holes.bin (12,544,000 bytes, every other cluster a hole: 24,500 runs in
# some 70 extents); NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 16 * 1024 * 1024 )) EXTENTS -c 512
{
  echo "mkdir Links"
  echo "file Links/l0001.txt 3000 text links"
  for i in $(seq 2 1200); do printf 'link Links/l0001.txt Links/l%04d.txt\n' "$i"; done
  echo "holes holes.bin $(( 24500 * 512 )) numbered holes 512"
} | ntfs_build "$1"
