#!/usr/bin/env bash
# floppy.sh OUT
# A 1.44 MB floppy image (2880 sectors, 80/2/18) holding an empty FAT12
# volume made by mkfs.fat, labelled BRINDEMAR.
set -euo pipefail
PATH=$PATH:/sbin:/usr/sbin
out=${1:?usage: floppy.sh OUT}
rm -f "$out"
mkfs.fat -C --invariant -i 1234ABCD -n BRINDEMAR -F 12 "$out" 1440 >/dev/null
