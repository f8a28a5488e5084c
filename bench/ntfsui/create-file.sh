#!/usr/bin/env bash
# Create NT file of a 64 MiB host file: the real program, run headless on a
# script (the drive, the Partitions dialog's NTFS row, Mount, the form's OK,
# then NTTools, Create NT file, the source and its name), beside ntfscp
# copying the same file into the same volume, in the same run. Ours works on
# a disk with an MBR and the volume in its partition at 2048, ntfscp (which
# takes no offset) on that partition alone: the same volume's bytes. Each
# round both start from fresh copies, made outside the timing, and are timed
# whole process against whole process, on one CPU; the figure is the best
# round's seconds, ours over theirs below 1 when the program is faster.
# Run by tools/bench, which sets BRINDEMAR_BINARY_DIR (the build with the
# programs) and BRINDEMAR_BENCH_FIGURES (where the figures go). Fails, and
# writes no figure, when either side does not leave the file with the
# source's bytes, or leaves a volume ntfsfix refuses.
set -euo pipefail
bench=create-file
. "$(dirname "$0")/../support/tmux-bench.bash"
. "$(dirname "$0")/../../tools/images/lib.sh"
command -v ntfscp >/dev/null || { echo "create-file: ntfscp is needed" >&2; exit 1; }

fail() {
  echo "create-file: $*" >&2
  exit 1
}

mib=64
sectors=$(( 160 * 2048 ))  # a 160 MiB volume
volume="$scratch/volume.img"
disk="$scratch/disk.img"
source="$scratch/big.bin"
ntfs "$volume" "$sectors" 2048 BENCH
blank "$disk" $(( (2048 + sectors) * 512 ))
sfdisk -q --no-reread --no-tell-kernel "$disk" <<TABLE >/dev/null
label: dos
unit: sectors

start=2048, size=$sectors, type=7
TABLE
place "$volume" "$disk" 2048
head -c $(( mib * 1024 * 1024 )) /dev/urandom >"$source"
want=$(sha256sum <"$source" | cut -d' ' -f1)

script="$scratch/script"
{
  echo "key Enter"
  echo "idle 5"
  echo "key Down"
  echo "key Down"
  echo "key Alt+M"
  echo "idle 5"
  echo "key Enter"
  echo "idle 20"
  echo "key Alt+N"
  echo "key Enter"
  echo "idle 2"
  echo "type \"$source\""
  echo "key Enter"
  echo "idle 2"
  echo "key Enter"
  echo "idle 2"
  echo "key Alt+X"
} >"$script"

cpu=$(($(nproc) - 1))
now() { date +%s%N; }

ours_disk="$scratch/ours.img"
theirs_volume="$scratch/theirs.img"
ours() { HOST_SCRIPT="$script" HOST_DUMP=/dev/null taskset -c "$cpu" "$program" "$ours_disk" >/dev/null 2>&1; }
theirs() { taskset -c "$cpu" ntfscp -q "$theirs_volume" "$source" big.bin; }

check() {
  local who=$1 image=$2 offset=$3 bare=$4
  local record
  record=$(ifind -o "$offset" -n /big.bin "$image" 2>/dev/null) || fail "$who: no big.bin in the volume"
  [ "$(icat -o "$offset" "$image" "$record" | sha256sum | cut -d' ' -f1)" = "$want" ] ||
    fail "$who: big.bin does not hold the source's bytes"
  ntfsfix -n "$bare" 2>&1 | grep -q "processed successfully" || fail "$who: ntfsfix refuses the volume"
}

best_ours= best_theirs=
for round in 1 2 3; do
  cp --sparse=always "$disk" "$ours_disk"
  cp --sparse=always "$volume" "$theirs_volume"
  sync
  t0=$(now)
  ours || fail "the program ended with status $?"
  t1=$(now)
  theirs || fail "ntfscp failed"
  t2=$(now)
  ours_ns=$((t1 - t0))
  theirs_ns=$((t2 - t1))
  if [ "$round" = 1 ]; then
    dd if="$ours_disk" of="$scratch/ours-volume.img" bs=512 skip=2048 count="$sectors" conv=sparse status=none
    check ours "$ours_disk" 2048 "$scratch/ours-volume.img"
    check ntfscp "$theirs_volume" 0 "$theirs_volume"
  fi
  echo "round $round: ours $((ours_ns / 1000000)) ms, ntfscp $((theirs_ns / 1000000)) ms"
  if [ -z "$best_ours" ] || [ "$ours_ns" -lt "$best_ours" ]; then best_ours=$ours_ns; fi
  if [ -z "$best_theirs" ] || [ "$theirs_ns" -lt "$best_theirs" ]; then best_theirs=$theirs_ns; fi
done

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
printf 'CreateNtFile/%dMiB\t%s\ts\tntfscp\t%s\n' "$mib" "$(seconds "$best_ours")" "$(seconds "$best_theirs")" >>"$figures"
echo "CreateNtFile/${mib}MiB: ours $(seconds "$best_ours") s, ntfscp $(seconds "$best_theirs") s"
