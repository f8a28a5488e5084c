#!/usr/bin/env python3
"""PgDn in the hex view of the real program beside PgDn in less, each on a
pseudo-terminal of 80 x 25 of its own.

The disk is 8 MiB of text (words and line ends), so that the hex view's
text column and xxd's show the same characters; less pages through
`xxd` of the same image. A round presses PgDn once in each (in turn, the
order swapped every round) and reads what the program sends until nothing
more comes for 100 ms:
  PgDn/hex-view-bytes  the bytes sent for the new page
  PgDn/hex-view-time   the time from the key to the last of them
Both programs run on one CPU. Run by tools/bench.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

BYTES, TIME = "PgDn/hex-view-bytes", "PgDn/hex-view-time"
PGDN = b"\x1b[6~"


def text_image(path, size):
    words = [b"the ", b"disk ", b"sector ", b"file ", b"a ", b"recovery ", b"volume ", b"of ", b"data\n", b"index "]
    x = 12345
    out = bytearray()
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[(x >> 16) % len(words)]
    with open(path, "wb") as f:
        f.write(out[:size])


def body(f):
    image = os.path.join(f.scratch, "text.img")
    text_image(image, 8 << 20)
    dump = os.path.join(f.scratch, "dump.txt")
    with open(dump, "wb") as out:
        subprocess.run(["xxd", image], stdout=out, check=True)
    env = dict(os.environ, TERM="xterm-256color", LESSHISTFILE="-", LESS="", COLORTERM="")
    ours = tmuxbench.Pty(f.pinned([f.program(), image]), env)
    less = tmuxbench.Pty(f.pinned(["less", dump]), env)
    try:
        ours.read(b"Select drive")
        ours.send(b"\r")
        screen, _ = ours.read(b"v01.35(ntfs)")
        if b"FSystem" in screen:  # the partitions dialog comes first on a hard disk
            ours.send(b"\x1b")
            ours.read()
        ours.send(b"\x1bOQ")  # F2: the hex view
        ours.read()
        less.read(b"00000000:")
        results = {}

        def press(p, name):
            def side():
                t0 = time.perf_counter()
                p.send(PGDN)
                got, last = p.read()
                if len(got) == 0:
                    fail(f"{name} sent nothing for PgDn")
                results[name] = (len(got), last - t0)
                return 0
            return side

        for round_ in range(f.rounds):
            order = [("ours", ours), ("less", less)]
            if round_ % 2:
                order.reverse()
            for name, p in order:
                press(p, name)()
            b_ours, t_ours = results["ours"]
            b_less, t_less = results["less"]
            if f.wanted(BYTES):
                f.pair(BYTES, "bytes", "less on xxd", tmuxbench.PROCESS, b_ours, b_less)
            if f.wanted(TIME):
                f.pair(TIME, "s", "less on xxd", tmuxbench.PROCESS, t_ours, t_less)
    finally:
        ours.close()
        less.close()


tmuxbench.run(tmuxbench.Figures("pgdn", [BYTES, TIME]), body)
