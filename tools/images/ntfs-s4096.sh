#!/usr/bin/env bash
# ntfs-s4096: 8 MiB NTFS volume (no partition table) with 4096-byte sectors,
# so 4096-byte MFT records with an update sequence of 9, 4096-byte clusters
# and the files of ntfs-c4096: resident.txt, empty.txt, DOCS/notes.txt,
# fragmented.bin, large.bin, Packed/packed.txt; NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_plain "$1" 4096 S4096 -s 4096
