#!/usr/bin/env bash
# link-volume.bash OUTDIR: makes OUTDIR/link64.img (kept while this script
# is unchanged) and prints its path: a 64 GiB sparse FAT32 volume (no
# partition table, 2 KiB clusters: 33.4 million) of 61 folders F01 ... F61
# with 1,000 files each (one to three clusters), filled in the reverse of
# their folder order, so that a walk in folder order meets ever lower
# clusters; then every fifth file of F31 deleted and, with the FSInfo
# next-free hint forgotten, 40 larger files written into F31's holes in
# several runs each. For the linking benchmark only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/images/lib.sh"
mkdir -p "$1"
dir=$(cd "$1" && pwd)
img=$dir/link64.img
stamp=$dir/link64.stamp
want=$(cat "$0" "$here/../../tools/images/lib.sh" | sha256sum | cut -d' ' -f1)
exec 9<"$0"
flock 9
if [ -f "$img" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
  echo "$img"
  exit 0
fi
work=$(mktemp -d "$dir/.link64.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/link64.img
blank "$out" $(( 64 * 1024 * 1024 * 1024 ))
mkfs.fat -F 32 -s 4 -n LINK64 --invariant -i 64646464 "$out" >/dev/null
for f in $(seq -f %02g 1 61); do mmd -i "$out" "::/F$f"; done
mkdir "$work/files" "$work/large"
for i in $(seq -f %04g 1 1000); do
  { printf 'file %s\n' "$i"; head -c $(( 10#$i % 3 * 2048 )) /dev/zero; } >"$work/files/$i.TXT"
done
for f in $(seq -f %02g 61 -1 1); do mcopy -i "$out" "$work"/files/*.TXT "::/F$f/"; done
mdel -i "$out" $(for i in $(seq -f %04g 5 5 1000); do echo "::/F31/$i.TXT"; done)
fsinfo_forget "$out"
for i in $(seq -f %02g 1 40); do content "$work/large/L$i.BIN" $(( 20 * 2048 + 100 )) "L$i"; done
mcopy -i "$out" "$work"/large/*.BIN ::/F31/
[ "$(mshowfat -i "$out" ::/F31/L01.BIN | tr ' ' '\n' | grep -c '^<')" -gt 2 ] || {
  echo "L01.BIN is not fragmented: $(mshowfat -i "$out" ::/F31/L01.BIN)" >&2
  exit 1
}
fallocate --dig-holes "$out"
mv -f "$out" "$img"
echo "$want" >"$stamp"
echo "$img"
