#!/usr/bin/env bash
# ntfs-c65536: 8 MiB NTFS volume (no partition table) with 65536-byte clusters
# and a few plain files: resident.txt (200 bytes, resident), empty.txt,
# DOCS/notes.txt (5000 bytes), fragmented.bin (6 clusters and 100 bytes, in
# several runs), large.bin (2 MiB); NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_plain "$1" 65536 C65536
