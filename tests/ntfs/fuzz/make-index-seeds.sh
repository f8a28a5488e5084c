#!/usr/bin/env bash
# Makes the seed corpus of NtfsIndexFuzz: small NTFS volumes whose folders
# have indexes of several levels, made with the image kit's tools, each kept
# as its sectors that are not zero (less the data of $LogFile, and of
# $UpCase but in the seed named "upcase") in the target's input form: a
# 2-byte little-endian sector number, then the sector's 512 bytes.
#   tests/ntfs/fuzz/make-index-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kit=$here/../../../tools/images
. "$kit/lib.sh"
. "$here/sector-list.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$here/NtfsIndexFuzz.corpus
mkdir -p "$out"
export PATH="$PATH:/sbin:/usr/sbin"

# seed NAME CLUSTER KEEP-UPCASE < build commands
seed() {
  local name=$1 c=$2 upcase=$3
  local v=$work/$name.img
  ntfs_volume "$v" $(( 2 * 1024 * 1024 )) FUZZ -c "$c"
  python3 "$kit/ntfs-tree.py" "$v" build "$work/$name.files"
  # Records 2 and 10: $LogFile and $UpCase.
  local skip="2 10"
  if [ "$upcase" = yes ]; then skip=2; fi
  sector_list "$v" "$out/$name.bin" $skip
}

long() {
  python3 -c '
import sys
for i in range(int(sys.argv[1])):
    print("file \"%s/%03d %s.txt\" 8 text n%d" % (sys.argv[2], i * 7 % 1000, "long name to fill index blocks " * 3, i))' "$@"
}

{
  echo "mkdir Deep Case"
  long 60 Deep
  echo "file Case/Case.txt 10 text upper"
  echo "file Case/case.txt 10 text lower"
} | seed deep 4096 no
{
  echo "mkdir Many Unicode"
  echo "files 60 0 Many"
  for name in Āb łaska Łukasz ÿa Ёлка ёж; do echo "file 'Unicode/$name' 8 text '$name'"; done
} | seed upcase 512 yes
{
  echo "mkdir Few"
  echo "file Few/a.txt 10 text a"
  echo "file Few/B.txt 10 text b"
  echo "file README.TXT 10 text r"
  echo "dosname README.TXT README.TXT"
} | seed root 1024 no
ls -la "$out"
