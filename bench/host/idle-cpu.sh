#!/usr/bin/env bash
# Idle CPU of the real program in tmux, at 80x25 and 132x50, beside less and
# vim idling in the same run: each waits on its start screen for 10 s, and
# its CPU time comes from /proc/PID/schedstat (time on a CPU, in ns).
# Run by tools/bench, which sets BRINDEMAR_BINARY_DIR (the build with the
# programs) and BRINDEMAR_BENCH_FIGURES (where the figures go). Fails when a
# program does not show what it is waited for, dies while it idles, or does
# not end on its quit key.
set -euo pipefail
bench=idle-cpu
. "$(dirname "$0")/../support/tmux-bench.bash"
command -v less >/dev/null && command -v vim >/dev/null || { echo "idle-cpu: less and vim are needed" >&2; exit 1; }

image="$scratch/disk.img"
head -c 1048576 /dev/zero >"$image"
text="$scratch/text.txt"
for i in $(seq 1 200); do echo "line $i: brindemar idle reference"; done >"$text"
seconds=10

fail() {
  echo "idle-cpu: $*" >&2
  exit 1
}

# Waits up to 10 s for `marker` on the screen of session $1.
await() {
  local session=$1 marker=$2
  for _ in $(seq 1 100); do
    tmux capture-pane -p -t "$session" 2>/dev/null | grep -qF -- "$marker" && return 0
    sleep 0.1
  done
  echo "idle-cpu: the screen of $session:" >&2
  tmux capture-pane -p -t "$session" >&2 || true
  return 1
}

cpu_ns() { cut -d' ' -f1 "/proc/$1/schedstat"; }

for size in 80x25 132x50; do
  columns=${size%x*} rows=${size#*x}
  names=(ours less vim)
  # less and vim open the text by a short name: a long one makes vim ask
  # for Enter.
  commands=("exec '$program' '$image'" "cd '$scratch' && exec env LESSHISTFILE=- less text.txt"
            "cd '$scratch' && exec vim -u NONE -i NONE -n text.txt")
  markers=("Alt+X - quit" "brindemar idle reference" "brindemar idle reference")
  pids=()
  for i in 0 1 2; do
    tmux new-session -d -s "${names[$i]}" -x "$columns" -y "$rows" "${commands[$i]}"
  done
  for i in 0 1 2; do
    await "${names[$i]}" "${markers[$i]}" || fail "${names[$i]} at $size did not show \"${markers[$i]}\""
    pids+=("$(tmux display-message -p -t "${names[$i]}" '#{pane_pid}')")
  done
  sleep 1  # let each settle after drawing its first screen
  start=() 
  for i in 0 1 2; do start+=("$(cpu_ns "${pids[$i]}")"); done
  t0=$(date +%s%N)
  sleep "$seconds"
  t1=$(date +%s%N)
  percent=()
  for i in 0 1 2; do
    [ -r "/proc/${pids[$i]}/schedstat" ] || fail "${names[$i]} at $size ended while it idled"
    end=$(cpu_ns "${pids[$i]}")
    percent+=("$(awk -v a="${start[$i]}" -v b="$end" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.4f", 100 * (b - a) / (t1 - t0) }')")
  done
  await ours "Alt+X - quit" || fail "the program's screen at $size changed while it idled"
  quit_program 50 || fail "the program at $size did not end on Alt+X"
  tmux kill-session -t less
  tmux kill-session -t vim
  printf 'IdleCpu/%s\t%s\t%% CPU\tless\t%s\n' "$size" "${percent[0]}" "${percent[1]}" >>"$figures"
  printf 'IdleCpu/%s\t%s\t%% CPU\tvim\t%s\n' "$size" "${percent[0]}" "${percent[2]}" >>"$figures"
  echo "IdleCpu/$size: ours ${percent[0]} %, less ${percent[1]} %, vim ${percent[2]} %"
done
