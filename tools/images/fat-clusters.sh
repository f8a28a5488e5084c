#!/usr/bin/env bash
# fat-clusters: 48 MiB MBR disk with eight FAT12 volumes (512-byte sectors, one FAT each), made by mkfs.fat for their partitions, with clusters of 1, 2, 4, 8, 16, 32, 64 and 128 sectors: three primaries, then logicals in an extended partition; each holds small.txt (100 bytes), "Spans clusters.bin" (three and a half clusters) and DIR/inner.txt
set -euo pipefail
. "$(dirname "$0")/lib.sh"
export LC_ALL=C.UTF-8
out=$1
blank "$out" $(( 48 * 1024 * 1024 ))
# Each volume: 300 clusters and its metadata, rounded up to 1 MiB.
starts=() sizes=()
at=2048
for s in 1 2 4 8 16 32 64 128; do
  size=$(( (s * 300 + 64 + 2047) / 2048 * 2048 ))
  # Logical volumes keep a track in front of them for their EBR.
  [ ${#starts[@]} -ge 3 ] && at=$(( at + 2048 ))
  starts+=("$at") sizes+=("$size")
  at=$(( at + size ))
done
{
  echo "label: dos"
  echo "label-id: 0x0c1a5fe2"
  echo "unit: sectors"
  echo
  for i in 0 1 2; do echo "start=${starts[$i]}, size=${sizes[$i]}, type=1"; done
  ext=$(( starts[3] - 2048 ))
  echo "start=$ext, size=$(( at - ext )), type=5"
  for i in 3 4 5 6 7; do echo "start=${starts[$i]}, size=${sizes[$i]}, type=1"; done
} | sfdisk -q --no-reread --no-tell-kernel "$out" >/dev/null
content small.txt 100 small
i=0
for s in 1 2 4 8 16 32 64 128; do
  v=vol$s
  blank "$v" $(( sizes[i] * 512 ))
  mkfs.fat -F 12 -s "$s" -f 1 -h "${starts[$i]}" -n "C$s" --invariant -i "$(printf '%08x' $(( 0xC1000000 + s )))" "$v" >/dev/null
  content span.bin $(( s * 512 * 7 / 2 )) "span$s"
  mcopy -i "$v" small.txt ::/small.txt
  mcopy -i "$v" span.bin "::/Spans clusters.bin"
  mmd -i "$v" ::/DIR
  mcopy -i "$v" small.txt ::/DIR/inner.txt
  place "$v" "$out" "${starts[$i]}"
  i=$(( i + 1 ))
done
