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
. "$here/sector-list.sh"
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
  sector_list "$v" "$out/$name.bin" 2 10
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
# holes.bin, whose $DATA lies in two extents (400 runs), with one more
# extent of no runs listed between them (in record 65, beside the
# file's name).
v=$work/extents.img
ntfs_volume "$v" $(( 2 * 1024 * 1024 )) FUZZ -c 512
echo "holes holes.bin $(( 400 * 512 )) numbered holes 512" |
  python3 "$kit/ntfs-tree.py" "$v" build "$work/extents.files"
python3 "$here/../mft-damage.py" empty-extent "$v" 64 65
sector_list "$v" "$out/extents.bin" 2 10
# A damaged attribute list: small.txt of the plain seed names its stream
# "x" three times, at VCN 0, 5 and 0 again (two first fragments of one name).
python3 - "$out/plain.bin" "$out/dupname.bin" <<'PY'
import struct, sys
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
sectors = {}
for at in range(0, len(data) - 513, 514):
    sectors[data[at] | data[at + 1] << 8] = bytearray(data[at + 2:at + 514])
MFT = 32; RS = 1024; N = 65
first = MFT + N * 2
rec = sectors[first] + sectors[first + 1]
uo, uc = struct.unpack_from('<HH', rec, 4)
for k in range(1, uc):
    rec[k * 512 - 2:k * 512] = rec[uo + 2 * k:uo + 2 * k + 2]
def entry(vcn, ident):
    e = bytearray(32)
    struct.pack_into('<IHBBQQH', e, 0, 0x80, 32, 1, 0x1A, vcn, (1 << 48) | N, ident)
    e[0x1A:0x1C] = 'x'.encode('utf-16-le')
    return bytes(e)
value = entry(0, 100) + entry(5, 101) + entry(0, 102)
attr = bytearray(24) + value
struct.pack_into('<IIBBHHHIH', attr, 0, 0x20, len(attr), 0, 0, 0, 0, 90, len(value), 24)
off = struct.unpack_from('<H', rec, 0x14)[0]
t, l = struct.unpack_from('<II', rec, off)
assert t == 0x10
at = off + l
used = struct.unpack_from('<I', rec, 0x18)[0]
rec[at:used + len(attr)] = attr + rec[at:used]
del rec[RS:]
struct.pack_into('<I', rec, 0x18, used + len(attr))
usn = rec[uo:uo + 2]
for k in range(1, uc):
    rec[uo + 2 * k:uo + 2 * k + 2] = rec[k * 512 - 2:k * 512]
    rec[k * 512 - 2:k * 512] = usn
sectors[first], sectors[first + 1] = rec[:512], rec[512:]
with open(dst, 'wb') as f:
    for s in sorted(sectors):
        f.write(s.to_bytes(2, 'little') + bytes(sectors[s]))
PY
ls -la "$out"
