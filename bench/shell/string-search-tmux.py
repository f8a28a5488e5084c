#!/usr/bin/env python3
"""The string search of the real program, in tmux, beside grep.

A 2 GiB image of random data (its pages in the page cache) that does not
hold the text searched for. A round searches the whole disk from sector 0
(Ctrl+S, the text, Enter) and is timed from that Enter until "Not found"
reaches the terminal, against grep counting the text's lines in the image:
  StringSearch/2GiB-case-blind      the program's default, against grep -c -a -i
  StringSearch/2GiB-case-sensitive  "Case sensitive" ticked, against grep -c -a
Both run on one CPU. Run by tools/bench.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

SIZE = 2 << 30
TEXT = "Brindemar: a text that is not there"
BLIND, SENSITIVE = "StringSearch/2GiB-case-blind", "StringSearch/2GiB-case-sensitive"


def body(f):
    image = os.path.join(f.scratch, "disk.img")
    tmuxbench.write_image(image, SIZE, lambda at: os.urandom(1 << 20))
    tmux = tmuxbench.Tmux(f, f"exec taskset -c {f.cpu} '{f.program()}' '{image}'")
    try:
        tmuxbench.open_disk_window(tmux)
        tmux.stream()

        def ours(sensitive):
            def search():
                tmuxbench.goto_sector(tmux, 0)
                tmux.keys("C-s")
                tmux.await_text("Case sensitive")
                tmux.keys("C-a", "C-y")
                tmux.keys("-l", TEXT)
                box = "[√] Case sensitive" if sensitive else "[ ] Case sensitive"
                if box not in tmux.screen():
                    tmux.keys("M-s")
                    tmux.await_text(box)
                since = tmux.output_end()
                t0 = time.perf_counter()
                tmux.keys("Enter")
                t1 = tmux.wait_output(b"Not found", since)
                tmux.await_text("Not found")
                return t1 - t0
            return search

        def grep(options):
            def count():
                return tmuxbench.timed(f.pinned(["grep", "-c", "-a"] + options + [TEXT, image]),
                                       lambda d: d.returncode == 1 and d.stdout.strip() == b"0")
            return count

        if f.wanted(BLIND):
            f.paired(BLIND, "s", "grep -c -a -i", ours(False), grep(["-i"]))
        if f.wanted(SENSITIVE):
            f.paired(SENSITIVE, "s", "grep -c -a", ours(True), grep([]))
        tmux.quit()
    finally:
        tmux.close()


tmuxbench.run(tmuxbench.Figures("string-search", [BLIND, SENSITIVE]), body)
