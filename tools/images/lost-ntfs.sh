#!/usr/bin/env bash
# lost-ntfs: A 51 MiB disk whose partition table was wiped, holding a 48 MiB
# NTFS volume made by mkntfs at sector 2048 (4 KiB clusters, 1 KiB records,
# 4 KiB index records) with folders of small files and an $MFT in several
# extents; its boot sector, backup boot sector and first $MFT extent zeroed,
# so that only $MFTMirr and the later extents remain (folders Music and Work
# and their files among them). NAME.files gives what sleuthkit reads of the
# intact volume: start, sizes, $MFT extents, surviving records, the
# smallest size that holds what they use, and what fls and ntfsls list in
# its folders.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start=${LOST_NTFS_START:-2048}
vol=volume.img
blank "$vol" $(( 48 * 1024 * 1024 ))
mkntfs -F -Q -T -q -s 512 -c 4096 -p "$start" -H 255 -S 63 -L LOST "$vol" >/dev/null 2>&1
{
  echo "mkdir Docs Photos"
  echo "files 300 40 Docs Photos"
  # Fills the volume up to the MFT zone, so that the MFT grows in new extents.
  echo "file big.bin 36000000 zeros big"
  echo "mkdir Pad"
  echo "files 30 40 Pad"
  echo "mkdir Music Work"
  echo "files 200 40 Music Work"
} | python3 "$(dirname "$0")/ntfs-tree.py" "$vol" build "$vol.list" >/dev/null
blank "$1" $(( (start + 98304 + 4096) * 512 ))
python3 "$(dirname "$0")/lost-ntfs.py" "$vol" "$1" "$start" "${1%.img}.files"
rm -f "$vol" "$vol.list"
