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

# ntfs_volume VOLUME BYTES LABEL [mkntfs options...]: an empty NTFS volume
# file, not in a partition (hidden sectors 0); 4 KiB clusters unless the
# options say otherwise.
ntfs_volume() {
  local v=$1 bytes=$2 label=$3
  shift 3
  blank "$v" "$bytes"
  mkntfs -F -Q -T -q -p 0 -H 255 -S 63 -L "$label" "$@" "$v" >/dev/null 2>&1
}

# ntfs_build IMAGE: runs the ntfs-tree.py build commands read from stdin on
# the NTFS volume IMAGE and lists the files made in IMAGE's NAME.files, which
# tools/images/make keeps beside the image.
ntfs_build() { python3 "$(dirname "${BASH_SOURCE[0]}")/ntfs-tree.py" "$1" build "${1%.img}.files"; }

# ntfs_plain IMAGE CLUSTER LABEL [mkntfs options...]: an 8 MiB volume with a
# few plain files: a resident one, an empty one, a fragmented one, a large
# one, one in a folder and, where the clusters allow compression (4 KiB and
# less), a compressed one over several compression units.
ntfs_plain() {
  local img=$1 c=$2 label=$3
  shift 3
  ntfs_volume "$img" $(( 8 * 1024 * 1024 )) "$label" -c "$c" "$@"
  {
    echo "mkdir DOCS"
    echo "file resident.txt 200 text resident"
    echo "file empty.txt 0 zeros empty"
    echo "file DOCS/notes.txt 5000 text notes"
    echo "fragment fragmented.bin $(( 6 * c + 100 )) numbered fragmented $c"
    echo "file large.bin $(( 2 * 1024 * 1024 )) random large"
    if [ "$c" -le 4096 ]; then
      echo "mkdir Packed"
      echo "compress Packed"
      echo "file Packed/packed.txt $(( 3 * 16 * c + 1000 )) text packed"
    fi
  } | ntfs_build "$img"
}

# ntfs_free VOLUME: free clusters of an NTFS volume file.
ntfs_free() { ntfsinfo -m "$1" | awk '/Free Clusters/ {print $3}'; }

# ntfs_inode VOLUME NAME [FOLDER]: MFT record number of a file in a folder
# (the root folder by default).
ntfs_inode() {
  ntfsls -i -p "${3:-/}" "$1" | awk -v n="$2" '{ i = $1; $1 = ""; sub(/^ /, ""); if ($0 == n) print i }'
}

# ntfs_mkdir VOLUME FOLDER...: makes folders (parents first), e.g. DOCS DOCS/Reports.
# ntfs_rm VOLUME FILE...: removes files for good (names, records and clusters).
ntfs_mkdir() { local v=$1; shift; python3 "$(dirname "${BASH_SOURCE[0]}")/ntfs-tree.py" "$v" mkdir "$@"; }
ntfs_rm() { local v=$1; shift; python3 "$(dirname "${BASH_SOURCE[0]}")/ntfs-tree.py" "$v" rm "$@"; }

# ntfs_clusters VOLUME RECORD: the clusters of a record's non-resident $DATA,
# one per line in file order.
ntfs_clusters() {
  istat -f ntfs "$1" "$2" | awk '/^Type: \$DATA/ { data = /Non-Resident/; next } /^Type:/ { data = 0 }
    data { for (i = 1; i <= NF; i++) print $i }'
}

# le_number OFFSET BYTES FILE: the little-endian number stored there.
le_number() { od -An -t"u$2" -j "$1" -N "$2" "$3" | tr -d ' '; }

# ntfs_deleted VOLUME FILE PATH [FILE PATH]...: leaves each PATH (in an
# existing folder) behind as a file deleted the way Windows deletes one: its
# MFT record no longer in use but still holding its name and runs, its data
# still in clusters that are free, and nothing of it in the MFT bitmap, the
# folder index or the cluster bitmap. The files are copied in on a copy of
# the volume, and their records and clusters are carried back. Call it last:
# later writes reuse the records and clusters.
ntfs_deleted() {
  local vol=$1 copy=$1.copy cluster=4096 record
  shift
  cp --sparse=always "$vol" "$copy"
  local args=("$@")
  while [ $# -ge 2 ]; do
    ntfscp -q "$copy" "$1" "$2"
    shift 2
  done
  record=$(ntfsinfo -m "$copy" | awk '/MFT Record Size/ {print $NF}')
  set -- "${args[@]}"
  while [ $# -ge 2 ]; do
    local path=$2 n lcn at c flags seq
    shift 2
    n=$(ntfs_inode "$copy" "$(basename "$path")" "$(dirname "/$path")")
    # The record's place through the MFT's own runs, which must already have
    # held it in the volume as it was.
    lcn=$(ntfs_clusters "$vol" 0 | sed -n "$(( ${n:-0} * record / cluster + 1 ))p")
    at=$(( ${lcn:-0} * cluster + ${n:-0} * record % cluster ))
    if [ -z "$n" ] || [ -z "$lcn" ] || [ "$lcn" = 0 ] ||
       [ "$(le_number $(( at + 0x2C )) 4 "$copy")" != "$n" ]; then
      echo "ntfs_deleted: record ${n:-?} of $path is not in the volume's MFT as it was" >&2
      return 1
    fi
    dd if="$copy" of="$vol" bs=1 skip=$at seek=$at count="$record" conv=notrunc status=none
    for c in $(ntfs_clusters "$copy" "$n"); do
      [ "$c" = 0 ] && continue
      dd if="$copy" of="$vol" bs=$cluster skip="$c" seek="$c" count=1 conv=notrunc status=none
    done
    # Not in use (flag bit 0 clear), and the next sequence number.
    flags=$(le_number $(( at + 0x16 )) 2 "$vol")
    seq=$(le_number $(( at + 0x10 )) 2 "$vol")
    le_write "$vol" $(( at + 0x16 )) $(( flags & ~1 )) 2
    le_write "$vol" $(( at + 0x10 )) $(( (seq + 1) & 0xFFFF )) 2
  done
  rm -f "$copy"
}

# le_write FILE OFFSET VALUE BYTES: stores a little-endian number.
le_write() {
  local i bytes=""
  for (( i = 0; i < $4; i++ )); do bytes+=$(printf '\\x%02x' $(( ($3 >> (8 * i)) & 0xFF ))); done
  printf "$bytes" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# fsinfo_forget VOLUME: on FAT32, marks the FSInfo sector's next-free hint as
# unknown so that the next allocation searches from the start (and fills holes).
fsinfo_forget() {
  [ "$(dd if="$1" bs=1 skip=82 count=5 status=none)" = FAT32 ] || return 0
  printf '\xff\xff\xff\xff' | dd of="$1" bs=1 seek=$(( 512 + 0x1EC )) conv=notrunc status=none
}

# fat_fill VOLUME: files and folders on the volume; the rest of the arguments
# say which: "mkdir PATH...", "file PATH BYTES TAG".
fat_fill() {
  local vol=$1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      mkdir) mmd -i "$vol" "::/$2"; shift 2 ;;
      file) content part.bin "$3" "$4"; mcopy -i "$vol" part.bin "::/$2"; shift 4 ;;
      *) echo "fat_fill: $1?" >&2; return 1 ;;
    esac
  done
}

# fat_facts NAME VOLUME START BOOT: appends to $facts the line of a volume
# placed at START: what fsstat gives of it (type, cluster size, data start,
# tables, root region or root cluster, in absolute sectors), the boot sector
# BOOT left of it (-1 none), the first sector of each subfolder as istat
# gives it, and the names fls lists in the root (its own $ entries left
# and label entries left out; the kit's names have no blanks).
fat_facts() {
  local name=$1 vol=$2 start=$3 boot=$4 inode folders="" names
  names=$(fls "$vol" | sed -n '/(Volume Label Entry)$/d; s/^[rd]\/[rd] [0-9]*:\t//p' | paste -sd, -)
  for inode in $(fls -r -D "$vol" | sed -n 's/^[+ ]*d\/d \([0-9]*\):.*/\1/p'); do
    folders+=${folders:+,}$(( $(istat "$vol" "$inode" | awk '/^Sectors:/ { getline; print $1 }') + start ))
  done
  fsstat "$vol" | awk -v name="$name" -v start="$start" -v boot="$boot" -v folders="$folders" -v names="$names" '
    /^File System Type:/ { type = $4 }
    /^\* FAT 0:/ { fat1 = $4 + start }
    /^\* FAT 1:/ { fat2 = $4 + start }
    /^\*\* Cluster Area:/ { data = $4 + start }
    /^\*\*\* Root Directory:/ { rootsec = $4 + start }
    /^\*\* Root Directory:/ { root = $4 + start }
    /^Cluster Size:/ { cluster = $3 }
    /^Sector Size:/ { sector = $3 }
    END {
      if (type == "FAT32") root = "cluster:" ((rootsec - data) / (cluster / sector) + 2)
      print name, "type=" type, "cluster=" cluster, "data=" data, "fat1=" fat1, "fat2=" fat2, "root=" root,
        "boot=" boot, "start=" start, "folders=" folders, "rootnames=" names
    }' >>"$facts"
}
