#!/usr/bin/env bash
# partitioned.sh OUT
# A 64 MiB stamped image with an MBR made by sfdisk: an NTFS-type primary,
# an extended partition holding a chain of three logical partitions
# (FAT16, FAT32, Linux), and a last FAT12-type primary. Sectors outside the
# partition tables keep their stamps.
set -euo pipefail
PATH=$PATH:/sbin:/usr/sbin
out=${1:?usage: partitioned.sh OUT}
here=$(cd "$(dirname "$0")" && pwd)
"$here/stamped.sh" "$out" 131072
sfdisk -q --no-reread --no-tell-kernel "$out" <<'TABLE' >/dev/null
label: dos
label-id: 0x1badcafe
unit: sectors

start=2048, size=16384, type=7
start=18432, size=96256, type=5
start=22528, size=16384, type=6
start=40960, size=16384, type=b
start=59392, size=20480, type=83
start=114688, size=16384, type=1
TABLE
