#!/usr/bin/env bash
# partitions-images.bash OUTDIR [NAME...]
# Makes the partition fixture images: OUTDIR/NAME.img for each NAME given
# (all of them without names). It is not one of the kit's one-image scripts
# (tools/images/make): the tests call it directly and the images are always
# made afresh. Every image uses the geometry the emulated PC gives small
# disks (16 heads, 63 sectors per track), and its size is a whole number of
# cylinders (1008 sectors) unless it is meant to have surplus.
#
#   four      four primaries, starts on tracks (63-aligned), one gap
#   chain05   05h extended chain with three logicals, 2048-aligned (sfdisk)
#   chain0f   0Fh extended chain with three logicals, EBR just before each
#   classic   05h chain written by hand: every EBR on a track start, its
#             logical one track later; FAT12 in the first logical
#   loop      classic, with the last EBR linking back to the second
#   lost      FAT16 with its entry zeroed, FAT32 with its entry zeroed and
#             its main boot sector destroyed, NTFS with no entry and its main
#             boot sector destroyed, between two partitions still in the table
#   found     a partition table (boot flags 00h/80h, one FAT16 and one
#             extended entry) at the start of a gap, its FAT16 formatted
#   surplus   one primary, 700 sectors beyond the last whole cylinder
#   aligned   a disk partitioned as since about 2008 (sfdisk's defaults):
#             every partition and logical drive on a 1 MiB boundary, FAT16,
#             NTFS and FAT32 primaries, an extended partition with a FAT12
#             and an NTFS logical drive, the last ending at the disk's last
#             sector; 102400 sectors, not a whole number of cylinders
#   aligned0  aligned with its MBR zeroed
#
# Damaged and unusual layouts, each for one fault of the model:
#   nested    a Linux primary whose first sector holds a partition table
#             (its FAT16 formatted), and a gap that starts with a boot sector
#             of no known file system
#   named     a table at the start of a gap that names a new FAT16, the NTFS
#             primary and the logical FAT32 of the chain
#   loopself  a chain whose second EBR links to itself, free space after
#             the extended partition with a FAT16 volume in it
#   twolinks  a first EBR with two link entries, the second over the
#             logical FAT32 that the first leads to
#   overlong  two primaries inside the first, an extended partition that
#             runs 9920 sectors past the end of the disk
#   fatshort  a FAT16 primary of 121409 sectors whose volume is 121408
#   ntfsbig   an NTFS boot sector at the start of a gap whose total
#             (7FFFFFFEh) is far larger than the disk
#   beyond    an NTFS primary counted FFFFFFFFh sectors, its volume 30000
#             sectors (past the disk's end), and a primary beyond the disk
#
# Images are made under a temporary name and renamed, so parallel runs that
# make the same image do not see each other's half-written files.
set -euo pipefail
PATH=$PATH:/sbin:/usr/sbin

out=${1:?usage: partitions-images.bash OUTDIR [NAME...]}
shift
mkdir -p "$out"
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(four chain05 chain0f classic loop lost found surplus nested named
  loopself twolinks overlong fatshort ntfsbig beyond aligned aligned0)

heads=16
spt=63
cyl=$((heads * spt))

# le32 VALUE: four little-endian bytes as printf escapes.
le32() {
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}

# chs LBA: the three CHS bytes of an absolute sector (1023/15/63 beyond).
chs() {
  local lba=$1 c h s
  c=$((lba / cyl))
  h=$(((lba / spt) % heads))
  s=$((lba % spt + 1))
  if [ $c -gt 1023 ]; then c=1023 h=$((heads - 1)) s=$spt; fi
  printf '\\x%02x\\x%02x\\x%02x' $h $((s | ((c >> 2) & 0xC0))) $((c & 255))
}

put_bytes() {  # IMG OFFSET ESCAPES
  printf '%b' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# put_entry IMG TABLE SLOT BOOT TYPE REL COUNT ABS: entry SLOT of the table in
# sector TABLE; REL is the start as stored, ABS the absolute start for CHS.
put_entry() {
  local img=$1 table=$2 slot=$3 boot=$4 type=$5 rel=$6 count=$7 abs=$8
  local bytes
  bytes="$(printf '\\x%02x' "$boot")$(chs "$abs")$(printf '\\x%02x' "$type")"
  bytes+="$(chs $((abs + count - 1)))$(le32 "$rel")$(le32 "$count")"
  put_bytes "$img" $((table * 512 + 446 + 16 * slot)) "$bytes"
}

put_signature() { put_bytes "$1" $(($2 * 512 + 510)) '\x55\xaa'; }
zero_sectors() {  # IMG FIRST COUNT
  dd if=/dev/zero of="$1" bs=512 seek="$2" count="$3" conv=notrunc status=none
}
zero_entry() { dd if=/dev/zero of="$1" bs=1 seek=$((446 + 16 * $2)) count=16 conv=notrunc status=none; }

# Formats a partition in a file of its own and copies it into the image.
put_fat() {  # IMG TYPE START COUNT
  local part="$tmpdir/part"
  rm -f "$part"
  truncate -s $(($4 * 512)) "$part"
  mkfs.fat -F "$2" -s 1 -h "$3" -g $heads/$spt "$part" >/dev/null 2>&1
  dd if="$part" of="$1" bs=512 seek="$3" conv=notrunc,sparse status=none
}
put_ntfs() {  # IMG START COUNT
  local part="$tmpdir/part"
  rm -f "$part"
  truncate -s $(($3 * 512)) "$part"
  mkntfs -F -q -Q -s 512 -p "$2" -H $heads -S $spt "$part" >/dev/null 2>&1
  dd if="$part" of="$1" bs=512 seek="$2" conv=notrunc,sparse status=none
}

new_image() {  # IMG SECTORS
  rm -f "$1"
  truncate -s $(($2 * 512)) "$1"
}
sfdisk_image() { sfdisk -q --no-reread --no-tell-kernel "$1" >/dev/null; }

make_four() {
  new_image "$1" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0004\n63,4977,6,*\n5040,5040,7\n10080,4000,83\n15120,5040,c\n' |
    sfdisk_image "$1"
}

make_chain05() {
  new_image "$1" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0005\n2048,4096,6\n,,5\n,2048,83\n,3000,7\n,,b\n' |
    sfdisk_image "$1"
}

make_chain0f() {
  new_image "$1" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d000f\n63,2016,e\n2079,,f\n2142,1953,c\n4158,1953,1\n6174,3000,83\n' |
    sfdisk_image "$1"
}

make_classic() {
  local img=$1
  new_image "$img" $((20 * cyl))
  # MBR: FAT16 at 63, extended 05h over cylinders 5..19.
  put_entry "$img" 0 0 0x80 0x06 63 $((5 * cyl - 63)) 63
  put_entry "$img" 0 1 0x00 0x05 $((5 * cyl)) $((15 * cyl)) $((5 * cyl))
  put_signature "$img" 0
  # EBR 1 at 5040: FAT12 one track later, link to 9072 (relative to 5040).
  put_entry "$img" $((5 * cyl)) 0 0 0x01 63 $((4 * cyl - 63)) $((5 * cyl + 63))
  put_entry "$img" $((5 * cyl)) 1 0 0x05 $((4 * cyl)) $((4 * cyl)) $((9 * cyl))
  put_signature "$img" $((5 * cyl))
  # EBR 2 at 9072: Linux, link to 13104.
  put_entry "$img" $((9 * cyl)) 0 0 0x83 63 $((4 * cyl - 63)) $((9 * cyl + 63))
  put_entry "$img" $((9 * cyl)) 1 0 0x05 $((8 * cyl)) $((7 * cyl)) $((13 * cyl))
  put_signature "$img" $((9 * cyl))
  # EBR 3 at 13104: FAT32, end of the chain.
  put_entry "$img" $((13 * cyl)) 0 0 0x0b 63 $((7 * cyl - 63)) $((13 * cyl + 63))
  put_signature "$img" $((13 * cyl))
  put_fat "$img" 12 $((5 * cyl + 63)) $((4 * cyl - 63))
}

make_loop() {
  make_classic "$1"
  # EBR 3 links back to EBR 2.
  put_entry "$1" $((13 * cyl)) 1 0 0x05 $((4 * cyl)) $((4 * cyl)) $((9 * cyl))
}

# lost: P1 FAT16 63..5039 and P4 FAT12 at 82152 stay in the table; between
# them lie FAT16 5040 (5040), FAT32 10080 (67032), NTFS 77112 (5040).
make_lost() {
  local img=$1
  new_image "$img" $((83 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0105\n63,4977,6\n5040,5040,6\n10080,67032,b\n82152,1008,1\n' |
    sfdisk_image "$img"
  put_fat "$img" 16 63 4977
  put_fat "$img" 16 5040 5040
  put_fat "$img" 32 10080 67032
  put_ntfs "$img" 77112 5040
  put_fat "$img" 12 82152 1008
  zero_entry "$img" 1
  zero_entry "$img" 2
  zero_sectors "$img" 10080 1   # FAT32 main boot sector; its backup at +6 stays
  zero_sectors "$img" 77112 1   # NTFS main boot sector; its backup at the end stays
}

make_found() {
  local img=$1
  new_image "$img" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0f0d\n63,4977,6\n10080,5040,7\n' | sfdisk_image "$img"
  # A table at 5040, the start of the gap: FAT16 one track on, and an
  # extended entry that is not followed.
  put_entry "$img" $((5 * cyl)) 0 0x80 0x06 63 $((5 * cyl - 63)) $((5 * cyl + 63))
  put_entry "$img" $((5 * cyl)) 1 0x00 0x05 $((2 * cyl)) $cyl $((7 * cyl))
  put_signature "$img" $((5 * cyl))
  put_fat "$img" 16 $((5 * cyl + 63)) $((5 * cyl - 63))
}

make_surplus() {
  new_image "$1" $((20 * cyl + 700))
  printf 'label: dos\nlabel-id: 0x0b1d05a5\n2048,8192,6\n' | sfdisk_image "$1"
}

make_aligned() {
  local img=$1
  new_image "$img" 102400
  printf 'label: dos\nlabel-id: 0x0b1d2048\n2048,8192,6\n10240,8192,7\n18432,69632,c\n88064,,5\n90112,4096,1\n96256,,7\n' |
    sfdisk_image "$img"
  put_fat "$img" 16 2048 8192
  put_ntfs "$img" 10240 8192
  put_fat "$img" 32 18432 69632
  put_fat "$img" 12 90112 4096
  put_ntfs "$img" 96256 6144
}

make_aligned0() {
  make_aligned "$1"
  zero_sectors "$1" 0 1
}

# le64 VALUE: eight little-endian bytes as printf escapes.
le64() { printf '%s%s' "$(le32 $(($1 & 0xFFFFFFFF)))" "$(le32 $(($1 >> 32)))"; }

make_nested() {
  local img=$1
  new_image "$img" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0e57\n63,4977,6\n10080,5040,83\n' | sfdisk_image "$img"
  # The Linux partition's first sector: a table with one FAT16 entry.
  put_entry "$img" $((10 * cyl)) 0 0x00 0x06 63 $((5 * cyl - 63)) $((10 * cyl + 63))
  put_signature "$img" $((10 * cyl))
  put_fat "$img" 16 $((10 * cyl + 63)) $((5 * cyl - 63))
  # At 5040: 512 bytes per sector, 8 per cluster, two FATs, no extended
  # boot signature: a boot sector, neither FAT nor NTFS.
  put_bytes "$img" $((5 * cyl * 512 + 11)) '\x00\x02\x08\x01\x00\x02'
  put_signature "$img" $((5 * cyl))
}

make_named() {
  local img=$1
  new_image "$img" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0a3e\n63,4977,6\n10080,5040,7\n15120,5040,5\n15183,4977,b\n' |
    sfdisk_image "$img"
  local t=$((5 * cyl))
  put_entry "$img" $t 0 0x00 0x06 63 $((5 * cyl - 63)) $((t + 63))
  put_entry "$img" $t 1 0x00 0x07 $((5 * cyl)) $((5 * cyl)) $((10 * cyl))
  put_entry "$img" $t 2 0x00 0x0b $((10 * cyl + 63)) $((5 * cyl - 63)) $((15 * cyl + 63))
  put_signature "$img" $t
}

make_loopself() {
  local img=$1
  new_image "$img" $((20 * cyl))
  put_entry "$img" 0 0 0x00 0x06 63 $((5 * cyl - 63)) 63
  put_entry "$img" 0 1 0x00 0x05 $((5 * cyl)) $((10 * cyl)) $((5 * cyl))
  put_signature "$img" 0
  put_entry "$img" $((5 * cyl)) 0 0 0x06 63 $((2 * cyl - 63)) $((5 * cyl + 63))
  put_entry "$img" $((5 * cyl)) 1 0 0x05 $((2 * cyl)) $((2 * cyl)) $((7 * cyl))
  put_signature "$img" $((5 * cyl))
  # The second EBR's link names the second EBR itself.
  put_entry "$img" $((7 * cyl)) 0 0 0x83 63 $((2 * cyl - 63)) $((7 * cyl + 63))
  put_entry "$img" $((7 * cyl)) 1 0 0x05 $((2 * cyl)) $((2 * cyl)) $((7 * cyl))
  put_signature "$img" $((7 * cyl))
  put_fat "$img" 16 $((15 * cyl)) $((5 * cyl))
}

make_twolinks() {
  local img=$1
  new_image "$img" $((20 * cyl))
  put_entry "$img" 0 0 0x00 0x06 63 $((cyl - 63)) 63
  put_entry "$img" 0 1 0x00 0x05 $cyl $((10 * cyl)) $cyl
  put_signature "$img" 0
  put_entry "$img" $cyl 0 0 0x06 63 $((cyl - 63)) $((cyl + 63))
  put_entry "$img" $cyl 1 0 0x05 $cyl $((3 * cyl)) $((2 * cyl))
  put_entry "$img" $cyl 2 0 0x05 $((2 * cyl)) $((3 * cyl)) $((3 * cyl))
  put_signature "$img" $cyl
  put_entry "$img" $((2 * cyl)) 0 0 0x0b 63 $((3 * cyl - 63)) $((2 * cyl + 63))
  put_signature "$img" $((2 * cyl))
}

make_overlong() {
  local img=$1
  new_image "$img" $((20 * cyl))
  put_entry "$img" 0 0 0x00 0x06 63 $((10 * cyl - 63)) 63
  put_entry "$img" 0 1 0x00 0x83 $((2 * cyl)) $cyl $((2 * cyl))
  put_entry "$img" 0 2 0x00 0x07 $((6 * cyl)) $cyl $((6 * cyl))
  put_entry "$img" 0 3 0x00 0x05 $((10 * cyl)) 20000 $((10 * cyl))
  put_signature "$img" 0
  put_entry "$img" $((10 * cyl)) 0 0 0x06 63 $((2 * cyl - 63)) $((10 * cyl + 63))
  put_signature "$img" $((10 * cyl))
}

make_fatshort() {
  new_image "$1" $((121 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0f16\n63,121409,6\n' | sfdisk_image "$1"
  # mkfs.fat's own choices: it makes the volume one sector shorter.
  local part="$tmpdir/part"
  rm -f "$part"
  truncate -s $((121409 * 512)) "$part"
  mkfs.fat -h 63 "$part" >/dev/null 2>&1
  dd if="$part" of="$1" bs=512 seek=63 conv=notrunc,sparse status=none
}

make_ntfsbig() {
  local img=$1
  new_image "$img" $((20 * cyl))
  printf 'label: dos\nlabel-id: 0x0b1d0b16\n63,4977,6\n' | sfdisk_image "$img"
  put_ntfs "$img" $((5 * cyl)) $((5 * cyl))
  put_bytes "$img" $((5 * cyl * 512 + 0x28)) "$(le64 $((0x7FFFFFFE)))"
}

make_beyond() {
  local img=$1
  new_image "$img" $((20 * cyl))
  put_entry "$img" 0 0 0x00 0x07 63 $((0xFFFFFFFF)) 63
  put_entry "$img" 0 1 0x00 0x0c 30000 10 30000
  put_signature "$img" 0
  put_ntfs "$img" 63 $((20 * cyl - 63))
  put_bytes "$img" $((63 * 512 + 0x28)) "$(le64 29999)"
}

# Made next to the images, so the rename stays on one file system and is atomic.
tmpdir=$(mktemp -d "$out/.partitions.XXXXXX")
trap 'rm -rf "$tmpdir"' EXIT
for name in "${names[@]}"; do
  declare -F "make_$name" >/dev/null || { echo "unknown image: $name" >&2; exit 2; }
  "make_$name" "$tmpdir/$name.img"
  mv -f "$tmpdir/$name.img" "$out/$name.img"
done
