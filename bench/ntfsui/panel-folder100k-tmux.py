#!/usr/bin/env python3
"""Enter on a folder of 100,000 files in the file panel of the real program,
in tmux, beside `ntfsls -p` and `fls` listing the same folder.

The kit's ntfs-folder100k disk is mounted from its partition (Partitions
dialog, the NTFS row, Mount), which leaves the panel focused. A round runs
the program's Enter on BIG, ntfsls -p /BIG on a copy of the partition and
fls of BIG's record, in turn (the order swapped every round), each on the
same CPU, the references while the program idles. The program is timed
from the Enter until:
  PanelEnter/folder100k-first-lines  its first lines reach the terminal
  PanelEnter/folder100k-key-answer   (from End, pressed then, while the
                                     listing fills) the screen has left them
  PanelEnter/folder100k-listed       the progress row counts all 100,000
and each is paired with both references' whole runs. Then, once the scans
have ended (the pass over $MFT for files missing from the index included),
".." goes back to the root. Fails, and writes no figure, when a screen it
waits for does not come, or when ntfsls or fls do not list 100,000 files.
Run by tools/bench.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FIRST, KEY, LISTED = ("PanelEnter/folder100k-first-lines", "PanelEnter/folder100k-key-answer",
                      "PanelEnter/folder100k-listed")
FILES = 100000
START = 2048  # the partition's first sector
NTFSLS, FLS = "ntfsls -p", "fls"


def await_done(tmux, text, seconds=60):
    """Waits for the progress row (third from the bottom) to hold `text` and
    no "processed": the panel's scans have ended."""
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        rows = tmux.screen().splitlines()
        row = rows[-3] if len(rows) >= 3 else ""
        if text in row and "processed" not in row:
            return
        time.sleep(0.005)
    fail(f"the scans did not end with \"{text}\":\n{tmux.screen()}")


def body(f):
    if not any(f.wanted(n) for n in (FIRST, KEY, LISTED)):
        return
    os.environ["PATH"] += ":/sbin:/usr/sbin"
    made = subprocess.run([os.path.join(ROOT, "tools", "images", "make"), "ntfs-folder100k",
                           os.path.join(f.dir, "images")], capture_output=True)
    image = made.stdout.decode().strip().split("\n")[-1] if made.stdout.strip() else ""
    if made.returncode != 0 or not os.path.isfile(image):
        fail(f"the kit did not make ntfs-folder100k: {made.stderr.decode(errors='replace')[-400:]}")
    volume = os.path.join(f.scratch, "volume.img")
    copied = subprocess.run(["dd", f"if={image}", f"of={volume}", "bs=512", f"skip={START}",
                             f"count={200 * 2048}", "status=none"], capture_output=True)
    if copied.returncode != 0:
        fail(f"cannot copy the partition: {copied.stderr.decode(errors='replace')}")
    root = subprocess.run(["ntfsls", "-i", "-p", "/", volume], capture_output=True).stdout.decode()
    big = next((line.split()[0] for line in root.splitlines() if line.split()[1:] == ["BIG"]), None)
    if big is None:
        fail("ntfsls does not list BIG")

    def lists(pattern):
        names = re.compile(pattern, re.M)

        def check(done):
            return done.returncode == 0 and len(names.findall(done.stdout.decode(errors="replace"))) == FILES
        return check

    references = {
        NTFSLS: lambda: tmuxbench.timed(f.pinned(["ntfsls", "-p", "/BIG", volume]), lists(r"^f\d{6}\.txt$")),
        FLS: lambda: tmuxbench.timed(f.pinned(["fls", "-o", str(START), image, big]), lists(r"\tf\d{6}\.txt$")),
    }

    tmux = tmuxbench.Tmux(f, f"exec taskset -c {f.cpu} '{f.program()}' '{image}:ro'", columns=100, rows=30)
    try:
        tmux.await_text("Select drive")
        tmux.keys("Enter")
        tmux.await_text("FSystem")
        tmux.keys("Down")
        time.sleep(0.2)
        tmux.keys("Down")
        tmux.await_text(" NTFS boot record")
        tmux.keys("M-m")
        tmux.await_text("Mount NTFS disk")
        tmux.keys("Enter")
        tmux.await_text(" NTFS directory")
        tmux.await_text("small.txt")
        # The mount leaves the panel focused.
        tmux.await_text("<Enter> - enter/open")
        await_done(tmux, "items")
        tmux.stream()

        def ours():
            # The focus on BIG, line 4 after "..", the deleted files, $Extend
            # and "." (folders first, in index order).
            tmux.keys("Home", "Down", "Down", "Down", "Down")
            tmux.await_text("BIG")
            time.sleep(0.1)
            since = tmux.output_end()
            t0 = time.perf_counter()
            tmux.keys("Enter")
            t1 = tmux.wait_output(b"f000001.txt", since, seconds=10)
            tmux.await_text("f000001.txt")
            k0 = time.perf_counter()
            tmux.keys("End")
            tmux.await_text("f000001.txt", gone=True, poll=0.001)
            k1 = time.perf_counter()
            t2 = tmux.wait_output(b"%d items" % FILES, since, seconds=60)
            await_done(tmux, f"{FILES} items")
            t3 = time.perf_counter()
            print(f"  scans ended {t3 - t0:.4f} s after the Enter", flush=True)
            tmux.keys("Home", "Enter")
            tmux.await_text("small.txt")
            await_done(tmux, "items")
            return {FIRST: t1 - t0, KEY: k1 - k0, LISTED: t2 - t0}

        for round_ in range(f.rounds):
            order = ["ours", NTFSLS, FLS]
            if round_ % 2:
                order.reverse()
            costs = {}
            for side in order:
                costs[side] = ours() if side == "ours" else references[side]()
            for name in (FIRST, KEY, LISTED):
                if f.wanted(name):
                    for reference in (NTFSLS, FLS):
                        f.pair(name, "s", reference, tmuxbench.PROCESS, costs["ours"][name], costs[reference])
        tmux.quit()
    finally:
        tmux.close()


tmuxbench.run(tmuxbench.Figures("panel-folder100k", [FIRST, KEY, LISTED]), body)
