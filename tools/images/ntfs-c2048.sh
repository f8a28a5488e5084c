#!/usr/bin/env bash
# ntfs-c2048: 8 MiB NTFS volume (no partition table) with 2048-byte clusters
# and a few plain files: resident.txt (200 bytes, resident), empty.txt,
# DOCS/notes.txt (5000 bytes), fragmented.bin (6 clusters and 100 bytes, in
# several runs), large.bin (2 MiB), Packed/packed.txt (compressed, 3
# compression units and 1000 bytes); NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_plain "$1" 2048 C2048
