#!/usr/bin/env bash
# fat32-at-63.sh OUT
# A 40 MiB stamped image with an MBR made by sfdisk holding one FAT32
# partition at sector 63 (a classic track-aligned start), formatted by
# mkfs.fat over exactly that partition: its boot sector at 63, the backup
# copy at 69. Sectors outside the volume keep their stamps.
set -euo pipefail
PATH=$PATH:/sbin:/usr/sbin
out=${1:?usage: fat32-at-63.sh OUT}
here=$(cd "$(dirname "$0")" && pwd)
"$here/stamped.sh" "$out" 81920
sfdisk -q --no-reread --no-tell-kernel "$out" <<'TABLE' >/dev/null
label: dos
label-id: 0x0fa73263
unit: sectors

start=63, size=81857, type=c
TABLE
# The volume's size in 1 KiB blocks, given so that mkfs.fat stops at the
# partition's end: 81857 sectors hold 40928 whole blocks.
mkfs.fat -F 32 --invariant -i 3263ABCD -n FAT32AT63 --offset 63 -h 63 "$out" 40928 >/dev/null
