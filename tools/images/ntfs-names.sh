#!/usr/bin/env bash
# ntfs-names: 16 MiB NTFS volume (no partition table, 4 KiB clusters) with
# the naming cases: Links/name01.txt ... name29.txt and linked.txt, 30 hard
# links of one file (its $FILE_NAMEs over extension records); "A long file
# name for testing.txt" with its DOS name ALONGF~1.TXT (a Win32 and a DOS
# $FILE_NAME); README.TXT (one Win32-and-DOS name); Case/Case.txt and
# Case/case.txt (POSIX names differing only in case); Unicode/ with Āb,
# łaska, Łukasz, ÿa and Cyrillic names; Deep/ with 600 files of 180-character
# names (an index of depth 4); NAME.files lists them all
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 16 * 1024 * 1024 )) NAMES
{
  echo "mkdir Links Case Unicode Deep"
  echo "file Links/name01.txt 3000 text links"
  for i in $(seq 2 29); do printf 'link Links/name01.txt Links/name%02d.txt\n' "$i"; done
  echo "link Links/name01.txt linked.txt"
  echo "file 'A long file name for testing.txt' 2000 text long"
  echo "dosname 'A long file name for testing.txt' ALONGF~1.TXT"
  echo "file README.TXT 500 text readme"
  echo "dosname README.TXT README.TXT"
  echo "file Case/Case.txt 100 text upper"
  echo "file Case/case.txt 200 text lower"
  for name in Āb łaska Łukasz ÿa Привет.txt Ёлка ёж Жук.doc щука; do
    echo "file 'Unicode/$name' 64 text '$name'"
  done
  # Names of 180 characters that differ early, so that keys do not share
  # their tails in index order.
  python3 -c '
for i in range(600):
    stem = f"{i * 7 % 600:03d} " + "a file name long enough to fill index blocks quickly " * 4
    print(f"file \"Deep/{stem[:176]}.txt\" 40 numbered deep{i}")'
} | ntfs_build "$1"
