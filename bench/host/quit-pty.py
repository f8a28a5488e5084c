#!/usr/bin/env python3
"""Quitting: the real program with a floppy open on a pseudo-terminal of
80 x 25, timed from Alt+X written to the terminal until the program has
given the terminal back (left the alternate screen), beside less quitting
on q in the same way. A round starts both afresh; the program must end
with status 0. Both run on one CPU. Run by tools/bench.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

FIGURE = "Quit/key-to-terminal-back"
LEAVE = b"\x1b[?1049l"


def body(f):
    if not f.wanted(FIGURE):
        return
    image = os.path.join(f.scratch, "floppy.img")
    with open(image, "wb") as out:
        out.write(bytes(1474560))
    text = os.path.join(f.scratch, "text.txt")
    with open(text, "w") as out:
        out.write("".join(f"line {i}\n" for i in range(200)))
    env = dict(os.environ, TERM="xterm-256color", LESSHISTFILE="-", LESS="")

    def quit_after(p, key):
        t0 = time.perf_counter()
        p.send(key)
        _, last = p.read(LEAVE, quiet=0.05)
        return last - t0

    def ours():
        p = tmuxbench.Pty(f.pinned([f.program(), "--floppy", image]), env)
        try:
            p.read(b"Select drive")
            p.send(b"\r")
            p.read(b"phys.sec:0")
            seconds = quit_after(p, b"\x1bx")
            if p.ended() != 0:
                fail("the program did not end with status 0 on Alt+X")
            return seconds
        finally:
            p.close()

    def less():
        p = tmuxbench.Pty(f.pinned(["less", text]), env)
        try:
            p.read(b"line 1")
            seconds = quit_after(p, b"q")
            if p.ended() is None:
                fail("less did not end on q")
            return seconds
        finally:
            p.close()

    f.paired(FIGURE, "s", "less, q", ours, less)


tmuxbench.run(tmuxbench.Figures("quit", [FIGURE]), body)
