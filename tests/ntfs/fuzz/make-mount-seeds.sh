#!/usr/bin/env bash
# Makes the seed corpus of NtfsMountFuzz: small NTFS volumes made with the
# image kit's tools, each kept as its sectors that are not zero (less the
# data of $LogFile and $UpCase, which only cost fuzzing time) in the
# target's input form: a
# 2-byte little-endian sector number, then the sector's 512 bytes.
#   tests/ntfs/fuzz/make-mount-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kit=$here/../../../tools/images
. "$kit/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$here/NtfsMountFuzz.corpus
export PATH="$PATH:/sbin:/usr/sbin"

# seed NAME CLUSTER MKNTFS-OPTIONS... < build commands
seed() {
  local name=$1 c=$2
  shift 2
  local v=$work/$name.img
  ntfs_volume "$v" $(( 2 * 1024 * 1024 )) FUZZ -c "$c" "$@"
  python3 "$kit/ntfs-tree.py" "$v" build "$work/$name.files"
  if [ "${extents:-}" = 1 ]; then python3 "$kit/mft-extents.py" "$v"; fi
  python3 - "$v" "$out/$name.bin" <<'PY'
import subprocess, sys
image, out = sys.argv[1], sys.argv[2]
data = open(image, 'rb').read()
log = set()
for record in ('2', '10'):
    for line in subprocess.run(['istat', image, record], capture_output=True, text=True).stdout.splitlines():
        if line.split() and all(p.isdigit() for p in line.split()):
            log.update(int(p) for p in line.split())
cluster = int(subprocess.run(['fsstat', image], capture_output=True, text=True).stdout.split('Cluster Size: ')[1].split()[0])
with open(out, 'wb') as f:
    for s in range(len(data) // 512):
        sector = data[s * 512:(s + 1) * 512]
        if any(sector) and (s * 512 // cluster) not in log:
            f.write(s.to_bytes(2, 'little') + sector)
PY
}

seed plain 512 <<'LIST'
mkdir DOCS
file small.txt 300 text small
file DOCS/notes.txt 5000 text notes
fragment fragmented.bin 4000 numbered fragmented 512
LIST
seed compressed 1024 <<'LIST'
compress .
file text.txt 40000 text text
file mixed.bin 70000 mixed mixed
LIST
seed streams 512 <<'LIST'
file streams.txt 100 text streams
stream streams.txt one 700 text one
stream streams.txt two 40 text two
sparse sparse.bin 100000 0:3000:text:s1 60000:2000:random:s2
LIST
# $MFT in two extents, the second in an extension record.
extents=1 seed mftlist 512 <<'LIST'
file small.txt 300 text small
fragment fragmented.bin 3000 numbered fragmented 512
LIST
ls -la "$out"
