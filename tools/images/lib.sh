#!/usr/bin/env bash
# Helpers shared by the image scripts: sourced, never run. Everything works on
# plain files (no loop devices, no mounting) and gives the same bytes each run
# as far as the tools allow.
set -euo pipefail

export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1
export SOURCE_DATE_EPOCH=1704164645   # 2024-01-02 03:04:05 UTC: times that mtools writes
export TZ=UTC LC_ALL=C
PATH=$PATH:/sbin:/usr/sbin

# content FILE BYTES [TAG]: deterministic, non-repeating bytes (numbered lines).
content() {
  local file=$1 bytes=$2 tag=${3:-$1}
  (set +o pipefail; seq -f "$tag %08g" 1 $(( bytes / 10 + 1 )) | head -c "$bytes" >"$file")
  touch -d @"$SOURCE_DATE_EPOCH" "$file"
}

# blank FILE BYTES: a sparse file of zeros.
blank() {
  rm -f "$1"
  truncate -s "$2" "$1"
}

# place PART IMAGE START_SECTOR: copies a volume file into the image, sparse.
place() {
  dd if="$1" of="$2" bs=64K seek=$(( $3 * 512 )) oflag=seek_bytes conv=notrunc,sparse status=none
}

# fat VOLUME SECTORS BITS HIDDEN LABEL SERIAL [mkfs options...]: a FAT volume file.
fat() {
  local vol=$1 sectors=$2 bits=$3 hidden=$4 label=$5 serial=$6
  shift 6
  blank "$vol" $(( sectors * 512 ))
  mkfs.fat -F "$bits" -h "$hidden" -g 255/63 -n "$label" -i "$serial" --invariant "$@" "$vol" >/dev/null
}

# ntfs VOLUME SECTORS HIDDEN LABEL: an NTFS volume file (512-byte sectors, 4 KiB clusters).
ntfs() {
  blank "$1" $(( $2 * 512 ))
  mkntfs -F -Q -T -q -s 512 -c 4096 -p "$3" -H 255 -S 63 -L "$4" "$1" >/dev/null 2>&1
}

# ntfs_free VOLUME: free clusters of an NTFS volume file.
ntfs_free() { ntfsinfo -m "$1" | awk '/Free Clusters/ {print $3}'; }

# ntfs_inode VOLUME NAME: MFT record number of a file in the root folder.
ntfs_inode() { ntfsls -i "$1" | awk -v n="$2" '{ i = $1; $1 = ""; sub(/^ /, ""); if ($0 == n) print i }'; }

# fsinfo_forget VOLUME: on FAT32, marks the FSInfo sector's next-free hint as
# unknown so that the next allocation searches from the start (and fills holes).
fsinfo_forget() {
  [ "$(dd if="$1" bs=1 skip=82 count=5 status=none)" = FAT32 ] || return 0
  printf '\xff\xff\xff\xff' | dd of="$1" bs=1 seek=$(( 512 + 0x1EC )) conv=notrunc status=none
}
