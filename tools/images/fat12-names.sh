#!/usr/bin/env bash
# fat12-names: 1.44 MB FAT12 floppy volume (no partition table, 512-byte clusters) with the naming cases: README.TXT (8.3 only), lower.txt and Mixed.TXT (8.3 names in small letters by their case flags), Exactly13.txt (one long-name piece, no terminator), Twenty-six characters.text (two full pieces), a 255-character name (20 pieces), Cyrillic, Latin-1 and CJK names, empty.txt, "Big spanning file.bin" over clusters 2-401 (its chain crosses the table's first sector boundary at 341/342), DOCS/ with 24 long-named files over several clusters and "DOCS/Sub folder/inner.txt", Empty/, and deleted entries: "Deleted long name.txt", DOCS/GONE.TXT and the folder "Old folder" with a file in it
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8
out=$1
rm -f "$out"
mkfs.fat -C -F 12 -n NAMES --invariant -i 12AB34CD "$out" 1440 >/dev/null

content big.bin $(( 400 * 512 - 77 )) big
mcopy -i "$out" big.bin "::/Big spanning file.bin"
content readme.txt 1200 readme
mcopy -i "$out" readme.txt ::/README.TXT
content lower.txt 700 lower
mcopy -i "$out" lower.txt ::/lower.txt
mcopy -i "$out" lower.txt ::/mixed.TXT
content e13.txt 1500 exactly
mcopy -i "$out" e13.txt ::/Exactly13.txt
mcopy -i "$out" e13.txt "::/Twenty-six characters.text"
long=$(printf 'L%.0s' $(seq 1 251)).txt
content long.txt 3000 long
mcopy -i "$out" long.txt "::/$long"
content ru.txt 900 ru
mcopy -i "$out" ru.txt "::/Привет мир.txt"
mcopy -i "$out" ru.txt "::/naïve café.txt"
mcopy -i "$out" ru.txt "::/日本語.txt"
: >empty.txt
mcopy -i "$out" empty.txt ::/empty.txt
mmd -i "$out" ::/DOCS "::/DOCS/Sub folder" ::/Empty "::/Old folder"
for i in $(seq -w 1 24); do
  content "doc$i.txt" $(( 300 * 10#$i )) "doc$i"
  mcopy -i "$out" "doc$i.txt" "::/DOCS/Document number $i.txt"
done
content inner.txt 2100 inner
mcopy -i "$out" inner.txt "::/DOCS/Sub folder/inner.txt"
content gone.txt 800 gone
mcopy -i "$out" gone.txt ::/DOCS/GONE.TXT
content deleted.txt 2600 deleted
mcopy -i "$out" deleted.txt "::/Deleted long name.txt"
mcopy -i "$out" gone.txt "::/Old folder/old.txt"
mdel -i "$out" "::/Deleted long name.txt" ::/DOCS/GONE.TXT
mdeltree -i "$out" "::/Old folder"
