#!/usr/bin/env bash
# Enter on a folder of 100,000 files in the file panel of the real program,
# in tmux, beside ntfsls -p and fls of the same folder in the same run. The
# kit's ntfs-folder100k disk is mounted from its partition (Partitions
# dialog, the NTFS row, Mount), which leaves the panel focused. A round runs
# ntfsls -p /BIG on the partition, fls of BIG's record, then the program's
# Enter on BIG, timed from the Enter until: its first lines are on the
# screen; after End is pressed while the listing fills, the screen has
# moved to its last lines (a key's answer); the progress row says all
# 100,000 items are listed; the scans have ended (the pass over $MFT for
# files missing from the index included). Then ".." goes back to the root.
# Three rounds, the best time of each. All run on one CPU.
# Run by tools/bench, which sets BRINDEMAR_BINARY_DIR and
# BRINDEMAR_BENCH_FIGURES. Fails, and writes no figure, when a screen it
# waits for does not come, or when ntfsls or fls do not list 100,000 files.
set -euo pipefail
bench=panel-folder100k
. "$(dirname "$0")/../support/tmux-bench.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in fls ntfsls; do
  command -v "$tool" >/dev/null || PATH=$PATH:/sbin:/usr/sbin
  command -v "$tool" >/dev/null || { echo "$bench: $tool is needed" >&2; exit 1; }
done

fail() {
  echo "$bench: $*" >&2
  if tmux has-session -t ours 2>/dev/null; then
    echo "$bench: the program's screen:" >&2
    tmux capture-pane -p -t ours >&2 || true
  fi
  exit 1
}

image=$(PATH="$PATH:/sbin:/usr/sbin" "$root/tools/images/make" ntfs-folder100k "$dir/images" | tail -1)
[ -f "$image" ] || fail "the kit did not make ntfs-folder100k"
volume="$scratch/volume.img"
dd if="$image" of="$volume" bs=512 skip=2048 count=$((200 * 2048)) status=none
big=$(ntfsls -i -p / "$volume" | awk '$2 == "BIG" { print $1 }')
[ -n "$big" ] || fail "ntfsls does not list BIG"

cpu=$(($(nproc) - 1))
now() { date +%s%N; }

# Waits up to `seconds` (10 by default) for `text` on the program's screen,
# or, with "gone", for it to leave the screen; polls every 5 ms.
await() {
  local text=$1 gone=${2:-} seconds=${3:-10}
  local polls=$((seconds * 200))
  for _ in $(seq 1 "$polls"); do
    if tmux capture-pane -p -t ours 2>/dev/null | grep -qF -- "$text"; then
      [ -z "$gone" ] && return 0
    else
      [ -n "$gone" ] && return 0
    fi
    sleep 0.005
  done
  return 1
}
# The progress row (third from the bottom) holds `text` and no "processed".
await_done() {
  for _ in $(seq 1 12000); do
    row=$(tmux capture-pane -p -t ours 2>/dev/null | tail -n 3 | head -n 1)
    if grep -qF -- "$1" <<<"$row" && ! grep -qF processed <<<"$row"; then return 0; fi
    sleep 0.005
  done
  return 1
}

tmux -f /dev/null new-session -d -s ours -x 100 -y 30 "exec taskset -c $cpu '$program' '$image:ro'"
await "Select drive" || fail "no drive dialog"
tmux send-keys -t ours Enter
await FSystem || fail "no Partitions dialog"
tmux send-keys -t ours Down
sleep 0.2
tmux send-keys -t ours Down
await " NTFS boot record" || fail "no NTFS row"
tmux send-keys -t ours M-m
await "Mount NTFS disk" || fail "no mount form"
tmux send-keys -t ours Enter
await " NTFS directory" || fail "the volume did not mount"
await "small.txt" || fail "no file panel"
# The mount leaves the panel focused.
await "<Enter> - enter/open" || fail "the panel is not focused"
await_done "items" || fail "the root's listing did not end"

best() { if [ -z "${!1}" ] || [ "$2" -lt "${!1}" ]; then printf -v "$1" %s "$2"; fi; }
b_first= b_key= b_listed= b_end= b_ntfsls= b_fls=
for round in 1 2 3; do
  t0=$(now)
  n=$(taskset -c "$cpu" ntfsls -p /BIG "$volume" | grep -c '^f')
  t1=$(now)
  [ "$n" -eq 100000 ] || fail "ntfsls lists $n files"
  best b_ntfsls $((t1 - t0))
  t0=$(now)
  n=$(taskset -c "$cpu" fls -o 2048 "$image" "$big" | grep -c 'f[0-9]*\.txt$')
  t1=$(now)
  [ "$n" -eq 100000 ] || fail "fls lists $n files"
  best b_fls $((t1 - t0))

  # The focus on BIG, line 4 after "..", the deleted files, $Extend and "."
  # (folders first, in index order).
  tmux send-keys -t ours Home Down Down Down Down
  await "BIG" || fail "no BIG line"
  t0=$(now)
  tmux send-keys -t ours Enter
  await "f000001.txt" || fail "round $round: no first lines"
  t1=$(now)
  tmux send-keys -t ours End
  await "f000001.txt" gone || fail "round $round: End was not answered"
  t2=$(now)
  await "100000 items" "" 60 || fail "round $round: the listing did not reach 100,000 items"
  t3=$(now)
  await_done "100000 items" || fail "round $round: the scans did not end"
  t4=$(now)
  echo "round $round: first lines $(((t1 - t0) / 1000000)) ms, key $(((t2 - t1) / 1000000)) ms," \
    "listed $(((t3 - t0) / 1000000)) ms, scans ended $(((t4 - t0) / 1000000)) ms;" \
    "ntfsls $((b_ntfsls / 1000000)) ms, fls $((b_fls / 1000000)) ms"
  best b_first $((t1 - t0))
  best b_key $((t2 - t1))
  best b_listed $((t3 - t0))
  best b_end $((t4 - t0))
  tmux send-keys -t ours Home Enter
  await "small.txt" || fail "round $round: \"..\" did not lead back"
  await_done "items" || fail "round $round: the root's listing did not end"
done

quit_program 100 || fail "the program did not end on Alt+X"

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
{
  printf 'PanelEnter/folder100k-first-lines\t%s\tms\tfls\t%s\n' "$(ms "$b_first")" "$(ms "$b_fls")"
  printf 'PanelEnter/folder100k-key-answer\t%s\tms\tfls\t%s\n' "$(ms "$b_key")" "$(ms "$b_fls")"
  printf 'PanelEnter/folder100k-listed\t%s\tms\tfls\t%s\n' "$(ms "$b_listed")" "$(ms "$b_fls")"
  printf 'PanelEnter/folder100k-listed\t%s\tms\tntfsls -p\t%s\n' "$(ms "$b_listed")" "$(ms "$b_ntfsls")"
  printf 'PanelEnter/folder100k-scans-ended\t%s\tms\tfls\t%s\n' "$(ms "$b_end")" "$(ms "$b_fls")"
} >>"$figures"
echo "PanelEnter/folder100k: first lines $(ms "$b_first") ms, key $(ms "$b_key") ms, listed $(ms "$b_listed") ms," \
  "scans ended $(ms "$b_end") ms; ntfsls -p $(ms "$b_ntfsls") ms, fls $(ms "$b_fls") ms"
