#!/usr/bin/env bash
# mftlist: ntfs-c4096's volume and files with an $MFT whose $DATA is in
# two extents: VCN 0-7 in record 0, the rest in extension record 15, named by
# a resident $ATTRIBUTE_LIST in record 0 (as a fragmented $MFT of a large
# volume has it); record 0 in $MFTMirr is the same; NAME.files lists the files
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_plain "$1" 4096 MFTLIST
python3 "$(dirname "$0")/mft-extents.py" "$1"
