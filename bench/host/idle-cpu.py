#!/usr/bin/env python3
"""Idle CPU of the real program in tmux beside less and vim idling in the
same rounds, at 80x25 and 132x50: the program once on its drive dialog and
once with a disk open (a floppy image, so that no partitions dialog comes
first), less and vim on a text. A round lets them all idle for 2 s; the CPU
time each took (from /proc/PID/schedstat) makes one pair with each
reference:
  IdleCpu/WxH-drive-dialog, IdleCpu/WxH-disk-open   seconds of CPU
Fails when a program does not show what it is waited for, changes its
screen while it idles, or does not end on its quit key. Run by tools/bench.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

SIZES = ["80x25", "132x50"]
STATES = [("drive-dialog", "Select drive"), ("disk-open", "phys.sec:0")]
NAMES = [f"IdleCpu/{size}-{state}" for size in SIZES for state, _ in STATES]
SECONDS = 2


def cpu_seconds(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def body(f):
    image = os.path.join(f.scratch, "floppy.img")
    with open(image, "wb") as out:
        out.write(bytes(1474560))
    text = os.path.join(f.scratch, "text.txt")
    with open(text, "w") as out:
        for i in range(200):
            out.write(f"line {i + 1}: brindemar idle reference\n")
    for size in SIZES:
        wanted = [name for name in NAMES if name.startswith(f"IdleCpu/{size}-") and f.wanted(name)]
        if not wanted:
            continue
        columns, rows = (int(n) for n in size.split("x"))
        # less and vim open the text by a short name: a long one makes vim
        # ask for Enter.
        panes = {
            "drive-dialog": tmuxbench.Tmux(f, f"exec '{f.program()}' --floppy '{image}'", columns, rows, "dialog" + size),
            "disk-open": tmuxbench.Tmux(f, f"exec '{f.program()}' --floppy '{image}'", columns, rows, "window" + size),
            "less": tmuxbench.Tmux(f, f"cd '{f.scratch}' && exec env LESSHISTFILE=- less text.txt", columns, rows,
                                   "less" + size),
            "vim": tmuxbench.Tmux(f, f"cd '{f.scratch}' && exec vim -u NONE -i NONE -n text.txt", columns, rows,
                                  "vim" + size),
        }
        try:
            panes["disk-open"].await_text("Select drive")
            panes["disk-open"].keys("Enter")
            markers = {"drive-dialog": "Select drive", "disk-open": "phys.sec:0",
                       "less": "brindemar idle reference", "vim": "brindemar idle reference"}
            for name, pane in panes.items():
                pane.await_text(markers[name])
            time.sleep(1)  # let each settle after drawing its first screen
            pids = {name: pane.pid() for name, pane in panes.items()}
            before = {name: panes[name].screen() for name in ("drive-dialog", "disk-open")}
            for _ in range(f.rounds):
                start = {name: cpu_seconds(pid) for name, pid in pids.items()}
                time.sleep(SECONDS)
                used = {name: cpu_seconds(pid) - start[name] for name, pid in pids.items()}
                for state, _ in STATES:
                    name = f"IdleCpu/{size}-{state}"
                    if name not in wanted:
                        continue
                    for reference in ("less", "vim"):
                        f.pair(name, "s CPU", reference, tmuxbench.PROCESS, used[state], used[reference])
            for state in ("drive-dialog", "disk-open"):
                if panes[state].screen() != before[state]:
                    fail(f"the program's screen ({state}) at {size} changed while it idled")
            # Esc cancels the drive dialog and with it the program; Alt+X
            # quits the window.
            panes["drive-dialog"].keys("Escape")
            if panes["drive-dialog"].ended() is None:
                fail(f"the program at {size} did not end on Esc at its drive dialog")
            panes["disk-open"].quit()
        finally:
            for pane in panes.values():
                pane.close()


tmuxbench.run(tmuxbench.Figures("idle-cpu", NAMES), body)
