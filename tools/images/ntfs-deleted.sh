#!/usr/bin/env bash
# ntfs-deleted: 8 MiB NTFS volume (no partition table, 4 KiB clusters) with
# files removed by ntfs-3g (their records free, with a link count of 0):
# DOCS/ keeps keep1.txt and keep2.txt and lost old1.txt ... old4.txt (two of
# them resident, two of 20000 bytes); the root lost gone.bin (9000 bytes);
# Work/ holds a.txt, b.txt and the folder Work/Inner/ with c.txt and
# d.txt; for paths near their 259-character limit, a folder named with
# 253 a's holding b/, b/C/ and b/C/D/ (with e.txt); NAME.files lists the
# files that stay
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 8 * 1024 * 1024 )) DELETED
ntfs_build "$1" <<COMMANDS
mkdir DOCS Work Work/Inner
mkdir $(printf 'a%.0s' $(seq 253))
mkdir $(printf 'a%.0s' $(seq 253))/b $(printf 'a%.0s' $(seq 253))/b/C $(printf 'a%.0s' $(seq 253))/b/C/D
file $(printf 'a%.0s' $(seq 253))/b/C/D/e.txt 50 text e
file DOCS/keep1.txt 300 text keep1
file DOCS/old1.txt 200 text old1
file DOCS/old2.txt 20000 text old2
file DOCS/keep2.txt 5000 text keep2
file DOCS/old3.txt 300 text old3
file DOCS/old4.txt 20000 random old4
file gone.bin 9000 random gone
file Work/a.txt 100 text a
file Work/b.txt 7000 text b
file Work/Inner/c.txt 150 text c
file Work/Inner/d.txt 6000 text d
rm DOCS/old1.txt DOCS/old2.txt DOCS/old3.txt DOCS/old4.txt gone.bin
COMMANDS
