#!/usr/bin/env bash
# Idle CPU of the real program in tmux, at 80x25 and 132x50, beside less and
# vim idling in the same run: the program waits once on its drive dialog and
# once with a disk open (a floppy image, so that no partitions dialog comes
# first), less and vim on their text, all for the same 10 s; the CPU time of
# each comes from /proc/PID/schedstat (time on a CPU, in ns).
# Run by tools/bench, which sets BRINDEMAR_BINARY_DIR (the build with the
# programs) and BRINDEMAR_BENCH_FIGURES (where the figures go). Fails when a
# program does not show what it is waited for, dies or changes its screen
# while it idles, or does not end on its quit key.
set -euo pipefail
bench=idle-cpu
. "$(dirname "$0")/../support/tmux-bench.bash"
command -v less >/dev/null && command -v vim >/dev/null || { echo "idle-cpu: less and vim are needed" >&2; exit 1; }

image="$scratch/floppy.img"
head -c 1474560 /dev/zero >"$image"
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
  # The program on its drive dialog, the program with the floppy open, less
  # and vim. less and vim open the text by a short name: a long one makes
  # vim ask for Enter.
  names=(dialog window less vim)
  labels=("drive dialog" "disk open" "" "")
  commands=("exec '$program' --floppy '$image'" "exec '$program' --floppy '$image'"
            "cd '$scratch' && exec env LESSHISTFILE=- less text.txt"
            "cd '$scratch' && exec vim -u NONE -i NONE -n text.txt")
  markers=("Select drive" "phys.sec:0" "brindemar idle reference" "brindemar idle reference")
  pids=()
  for i in 0 1 2 3; do
    tmux new-session -d -s "${names[$i]}" -x "$columns" -y "$rows" "${commands[$i]}"
  done
  await window "Select drive" || fail "the program at $size did not show its drive dialog"
  tmux send-keys -t window Enter
  for i in 0 1 2 3; do
    await "${names[$i]}" "${markers[$i]}" || fail "${names[$i]} at $size did not show \"${markers[$i]}\""
    pids+=("$(tmux display-message -p -t "${names[$i]}" '#{pane_pid}')")
  done
  sleep 1  # let each settle after drawing its first screen
  before=()
  for i in 0 1 2 3; do before+=("$(tmux capture-pane -p -t "${names[$i]}")"); done
  start=()
  for i in 0 1 2 3; do start+=("$(cpu_ns "${pids[$i]}")"); done
  t0=$(date +%s%N)
  sleep "$seconds"
  t1=$(date +%s%N)
  percent=()
  for i in 0 1 2 3; do
    [ -r "/proc/${pids[$i]}/schedstat" ] || fail "${names[$i]} at $size ended while it idled"
    end=$(cpu_ns "${pids[$i]}")
    percent+=("$(awk -v a="${start[$i]}" -v b="$end" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.4f", 100 * (b - a) / (t1 - t0) }')")
  done
  for i in 0 1; do
    [ "$(tmux capture-pane -p -t "${names[$i]}")" = "${before[$i]}" ] ||
      fail "the program's screen (${labels[$i]}) at $size changed while it idled"
  done
  # Esc cancels the drive dialog and with it the program; Alt+X quits the
  # window.
  tmux send-keys -t dialog Escape
  tmux send-keys -t window M-x
  ended dialog || fail "the program at $size did not end on Esc at its drive dialog"
  ended window || fail "the program at $size did not end on Alt+X"
  tmux kill-session -t less
  tmux kill-session -t vim
  for i in 0 1; do
    printf 'IdleCpu/%s/%s\t%s\t%% CPU\tless\t%s\n' "$size" "${labels[$i]}" "${percent[$i]}" "${percent[2]}" >>"$figures"
    printf 'IdleCpu/%s/%s\t%s\t%% CPU\tvim\t%s\n' "$size" "${labels[$i]}" "${percent[$i]}" "${percent[3]}" >>"$figures"
  done
  echo "IdleCpu/$size: drive dialog ${percent[0]} %, disk open ${percent[1]} %, less ${percent[2]} %, vim ${percent[3]} %"
done
