#!/usr/bin/env bash
# ntfs-s2048: 8 MiB NTFS volume (no partition table) with 2048-byte sectors,
# so 2048-byte MFT records with an update sequence of 5 (every 512 bytes),
# 4096-byte clusters and the files of ntfs-c4096: resident.txt, empty.txt,
# DOCS/notes.txt, fragmented.bin, large.bin, Packed/packed.txt; NAME.files
# lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_plain "$1" 4096 S2048 -s 2048
