#!/usr/bin/env bash
# Makes the seed corpus of MftDetailLinesFuzz: FILE records of the image
# kit's NTFS volumes as they lie on the disk (update sequence in place),
# cut from $MFT's data as icat reads it, and one INDX block.
#   tests/ntfsui/fuzz/make-detail-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
make=$here/../../../tools/images/make
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$here/MftDetailLinesFuzz.corpus
mkdir -p "$out"
export PATH="$PATH:/sbin:/usr/sbin"

# record IMAGE-NAME RECORD SIZE SEED-NAME
record() {
  local image
  image=$("$make" "$1" "$work" | tail -n 1)
  icat "$image" 0 >"$work/mft"
  dd if="$work/mft" of="$out/$4.bin" bs="$3" skip="$2" count=1 status=none
}

record ntfs-c4096 0 1024 mft-record-0          # $MFT: non-resident $DATA and $BITMAP
record ntfs-c4096 3 1024 volume-3              # $Volume: $VOLUME_NAME, $VOLUME_INFORMATION
record ntfs-c4096 5 1024 root-folder-5         # an index root with a sub-node
record ntfs-c4096 64 1024 folder-64            # an index root with entries
record ntfs-c4096 68 1024 fragmented-68        # seven runs
record ntfs-c4096 71 1024 compressed-71        # a compressed $DATA
record mftlist 0 1024 attribute-list-0         # a resident $ATTRIBUTE_LIST
record mftlist 15 1024 extension-15            # an extension record
record ntfs-data 65 1024 sparse-65             # sparse runs
record ntfs-data 70 1024 streams-70            # a non-resident $ATTRIBUTE_LIST
record ntfs-s4096 0 4096 mft-record-0-4096     # a 4096-byte record
image=$("$make" ntfs-c4096 "$work" | tail -n 1)
icat "$image" 5-160 | head -c 4096 >"$out/indx-block.bin"
