#!/usr/bin/env bash
# fat32-names: 72 MiB FAT32 volume (no partition table, 512-byte sectors, 1 KiB clusters) whose folder Thirty holds ".", "..", 30 short names F01.TXT ... F30.TXT (two sectors), then a 255-character name (a sector of long-name pieces only) and After.txt; the root holds a long-named file and the deleted "Deleted with a long name.txt", whose pieces stay
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8
out=$1
blank "$out" $(( 72 * 1024 * 1024 ))
mkfs.fat -F 32 -s 2 -n FAT32NAMES --invariant -i 32AA32BB "$out" >/dev/null
mmd -i "$out" ::/Thirty
content f.txt 100 f
for i in $(seq -w 1 30); do mcopy -i "$out" f.txt "::/Thirty/F$i.TXT"; done
long=$(printf 'N%.0s' $(seq 1 251)).txt
content long.txt 4000 long
mcopy -i "$out" long.txt "::/Thirty/$long"
content after.txt 1500 after
mcopy -i "$out" after.txt ::/Thirty/After.txt
content kept.txt 2000 kept
mcopy -i "$out" kept.txt "::/A file with a long name.txt"
content deleted.txt 3000 deleted
mcopy -i "$out" deleted.txt "::/Deleted with a long name.txt"
mdel -i "$out" "::/Deleted with a long name.txt"
