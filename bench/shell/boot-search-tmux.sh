#!/usr/bin/env bash
# The boot-signature search of the real program, in tmux, over a 2 GiB image
# whose blocks are all written (not sparse) and whose only boot signature is
# on its last sector, beside sigfind -o 510 55AA on the same image in the
# same run. A round runs sigfind, then the program's search from sector 0
# (Alt+P 0, then Tools, Search special sector, Search boot signature), timed
# from the Enter that chooses it until the hit on the last sector is on the
# screen; three rounds, the best time of each. Both run on one CPU.
# Run by tools/bench, which sets BRINDEMAR_BINARY_DIR (the build with the
# programs) and BRINDEMAR_BENCH_FIGURES (where the figures go). Fails, and
# writes no figure, when the program does not show a screen it is waited
# for, when its search does not end on the last sector, or when sigfind does
# not report that sector.
set -euo pipefail
bench=boot-search
. "$(dirname "$0")/../support/tmux-bench.bash"
command -v sigfind >/dev/null || { echo "boot-search: sigfind is needed" >&2; exit 1; }

fail() {
  echo "boot-search: $*" >&2
  if tmux has-session -t ours 2>/dev/null; then
    echo "boot-search: the program's screen:" >&2
    tmux capture-pane -p -t ours >&2 || true
  fi
  exit 1
}

sectors=$((4 * 1024 * 1024))  # 2 GiB of 512-byte sectors
last=$((sectors - 1))
image="$scratch/disk.img"
dd if=/dev/zero of="$image" bs=1M count=2048 status=none
printf '\x55\xaa' | dd of="$image" bs=1 seek=$((sectors * 512 - 2)) conv=notrunc status=none
[ "$(stat -c %s "$image")" -eq $((sectors * 512)) ] || fail "the image is not 2 GiB"
[ $(($(stat -c '%b * %B' "$image"))) -ge $((sectors * 512)) ] || fail "the image is sparse"
bytes=$((sectors * 512))

cpu=$(($(nproc) - 1))
now() { date +%s%N; }

# Waits up to `seconds` (10 by default) for `text` on the program's screen,
# or, with "gone", for it to leave the screen; polls every 10 ms.
await() {
  local text=$1 gone=${2:-} seconds=${3:-10}
  local polls=$((seconds * 100))
  for _ in $(seq 1 "$polls"); do
    if tmux capture-pane -p -t ours 2>/dev/null | grep -qF -- "$text"; then
      [ -z "$gone" ] && return 0
    else
      [ -n "$gone" ] && return 0
    fi
    sleep 0.01
  done
  return 1
}

tmux -f /dev/null new-session -d -s ours -x 80 -y 25 "exec taskset -c $cpu '$program' '$image'"
await "Select drive" || fail "no drive dialog"
tmux send-keys -t ours Enter
await "v01.35(ntfs)" || fail "no disk window"
# A hard disk may open with the Partitions dialog in front, drawn with the
# window's first frame.
if tmux capture-pane -p -t ours | grep -qF FSystem; then
  tmux send-keys -t ours Escape
  await FSystem gone || fail "the Partitions dialog did not close"
fi

hit=$(printf 'Phys. sector: %11d 100%%  <Ctrl+G> - search next' "$last")
best_ours= best_sigfind=
for round in 1 2 3; do
  # sigfind ends with "error reading bytes N" and status 1 once it has read
  # all N blocks.
  t0=$(now)
  out=$(taskset -c "$cpu" sigfind -o 510 55AA "$image" 2>&1) || true
  t1=$(now)
  grep -qx "Block: $last (-)" <<<"$out" || fail "sigfind did not report sector $last: $out"
  grep -qF "error reading bytes $sectors" <<<"$out" || fail "sigfind did not read to the end: $out"
  sigfind_ns=$((t1 - t0))

  tmux send-keys -t ours M-p
  await "Goto physical sector" || fail "no Goto physical sector prompt"
  tmux send-keys -t ours End BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace 0 Enter
  await "Goto physical sector" gone || fail "the prompt did not close"
  await "<Ctrl+G> - search next" gone || fail "the last hit stayed on the message line"
  tmux send-keys -t ours M-t Up Up Up Up Up Up Enter Up Up Up Up Up
  await "Search boot signature" || fail "no Search special sector submenu"
  t0=$(now)
  tmux send-keys -t ours Enter
  await "$hit" "" 300 || fail "round $round: the search did not end on sector $last"
  t1=$(now)
  ours_ns=$((t1 - t0))
  await " phys.sec:$last " || fail "round $round: the view is not at sector $last"
  echo "round $round: ours $((ours_ns / 1000000)) ms, sigfind $((sigfind_ns / 1000000)) ms"
  if [ -z "$best_ours" ] || [ "$ours_ns" -lt "$best_ours" ]; then best_ours=$ours_ns; fi
  if [ -z "$best_sigfind" ] || [ "$sigfind_ns" -lt "$best_sigfind" ]; then best_sigfind=$sigfind_ns; fi
done

quit_program 100 || fail "the program did not end on Alt+X"

mbs() { awk -v b="$bytes" -v ns="$1" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }'; }
ours=$(mbs "$best_ours")
theirs=$(mbs "$best_sigfind")
printf 'BootSignatureSearch/tmux-2GiB\t%s\tMB/s\tsigfind -o 510 55AA\t%s\n' "$ours" "$theirs" >>"$figures"
echo "BootSignatureSearch/tmux-2GiB: ours $ours MB/s, sigfind $theirs MB/s"
