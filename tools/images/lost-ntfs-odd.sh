#!/usr/bin/env bash
# lost-ntfs-odd: lost-ntfs's volume at the odd sector 123457 of a 110 MiB
# disk whose partition table was wiped, made the same way (boot sectors and
# first $MFT extent zeroed); NAME.files as lost-ntfs's.
set -euo pipefail
LOST_NTFS_START=123457 bash "$(dirname "$0")/lost-ntfs.sh" "$1"
