#!/usr/bin/env python3
"""The boot-signature search of the real program, in tmux, beside sigfind.

BootSignatureSearch/2GiB: a 2 GiB image whose blocks are all written (not
sparse) and whose only boot signature is on its last sector. A round
searches from sector 0 (Alt+P 0, then Tools, Search special sector, Search
boot signature), timed from the Enter that chooses it until the hit on the
last sector is on the screen, against `sigfind -o 510 55AA`, which must
report that sector and read to the end. Both run on one CPU. Run by
tools/bench.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

SECTORS = 4 << 20
LAST = SECTORS - 1
FIGURE = "BootSignatureSearch/2GiB"


def body(f):
    if not f.wanted(FIGURE):
        return
    image = os.path.join(f.scratch, "disk.img")
    last_piece = (SECTORS * 512 - (1 << 20))

    def fill(at):
        piece = bytearray(1 << 20)
        if at == last_piece:
            piece[-2:] = b"\x55\xaa"
        return bytes(piece)

    tmuxbench.write_image(image, SECTORS * 512, fill)
    tmux = tmuxbench.Tmux(f, f"exec taskset -c {f.cpu} '{f.program()}' '{image}'")
    hit = f"Phys. sector: {LAST:11d} 100%  <Ctrl+G> - search next"
    try:
        tmuxbench.open_disk_window(tmux)

        def ours():
            tmuxbench.goto_sector(tmux, 0)
            tmux.await_text("<Ctrl+G> - search next", gone=True)
            tmux.keys("M-t", *(["Up"] * 6), "Enter", *(["Up"] * 5))
            tmux.await_text("Search boot signature")
            t0 = time.perf_counter()
            tmux.keys("Enter")
            tmux.await_text(hit, seconds=300, poll=0.001)
            t1 = time.perf_counter()
            tmux.await_text(f" phys.sec:{LAST} ")
            return t1 - t0

        def sigfind():
            # sigfind ends with "error reading bytes N" and status 1 once it
            # has read all N blocks.
            def found(done):
                out = done.stdout.decode() + done.stderr.decode()
                return f"Block: {LAST} (-)" in out and f"error reading bytes {SECTORS}" in out
            return tmuxbench.timed(f.pinned(["sigfind", "-o", "510", "55AA", image]), found)

        f.paired(FIGURE, "s", "sigfind -o 510 55AA", ours, sigfind)
        tmux.quit()
    finally:
        tmux.close()


tmuxbench.run(tmuxbench.Figures("boot-search", [FIGURE]), body)
