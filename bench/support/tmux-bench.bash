# Sourced by the benchmark scripts that run the real program in tmux, with
# `bench` set to the name their messages start with. Sets up what tools/bench
# gives them: $dir (the build with the programs), $figures (where the figures
# go) and $program (brindemar-ntfs, which must be built); a private scratch
# folder $scratch and a private tmux server behind the `tmux` function, both
# removed when the script ends; and waits for a session to end.
dir=${BRINDEMAR_BINARY_DIR:?run through tools/bench}
figures=${BRINDEMAR_BENCH_FIGURES:?run through tools/bench}
program="$dir/brindemar-ntfs"
[ -x "$program" ] || { echo "$bench: $program is not built" >&2; exit 1; }

scratch="$dir/scratch/$bench.$$"
mkdir -p "$scratch"
socket="$scratch/tmux"
tmux() { command tmux -S "$socket" "$@"; }
cleanup() {
  tmux kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to $2 tenths of a second (50 by default) for session $1 to end;
# status 1 when it has not.
ended() {
  for _ in $(seq 1 "${2:-50}"); do
    tmux has-session -t "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! tmux has-session -t "$1" 2>/dev/null
}

# Types Alt+X into the program's session "ours" and waits up to $1 tenths
# of a second for it to end; status 1 when it has not.
quit_program() {
  tmux send-keys -t ours M-x
  ended ours "$1"
}
