#!/usr/bin/env python3
"""The 9,000-file folder BIG of the kit's fat-folder9000 volume listed in
the file panel of the real brindemar-fat, beside fls of the same folder:
whole process against whole process, on one CPU, paired rounds.

Ours runs headless on a script: the drive, the boot sector (F7), the mount
form's OK, which opens the panel in the root folder, then Enter on BIG. The
script goes on only when the program waits with nothing left to do, that
is once the panel's background listing has ended: the screen is dumped
there and the program quits. A round of ours counts only when the dump
says all 9,000 items are listed and shows the folder's first file; fls must
list 9,000 files. Run by tools/bench.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FIGURE = "PanelList/folder9000"
FILES = 9000

SCRIPT = """key Enter
idle 5
key Esc
idle 2
key F7
idle 2
key Enter
idle 2
key Enter
idle 5
key Down
key Down
key Enter
idle 1
dump
key Alt+X
"""


def body(f):
    program = f.program("brindemar-fat")
    env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/sbin:/usr/sbin")
    made = subprocess.run([os.path.join(ROOT, "tools", "images", "make"), "fat-folder9000",
                           os.path.join(f.dir, "images")], env=env, capture_output=True)
    lines = made.stdout.decode().split()
    image = lines[-1] if made.returncode == 0 and lines else ""
    if not os.path.isfile(image):
        fail(f"the kit did not make fat-folder9000: {made.stderr.decode(errors='replace')[-300:]}")
    root = subprocess.run(["fls", image], capture_output=True).stdout.decode()
    big = [line.split(":")[0].split()[-1] for line in root.splitlines() if line.endswith(":\tBIG")]
    if not big:
        fail("fls does not list BIG")

    script = os.path.join(f.scratch, "script")
    with open(script, "w") as out:
        out.write(SCRIPT)
    dump = os.path.join(f.scratch, "dump")

    def ours():
        if os.path.exists(dump):
            os.remove(dump)
        run_env = dict(os.environ, HOST_SCRIPT=script, HOST_DUMP=dump)

        def listed(done):
            if done.returncode != 0 or not os.path.exists(dump):
                return False
            with open(dump, encoding="utf-8", errors="replace") as d:
                screen = d.read()
            return f"\n{FILES} items" in screen and "0001 Long name.txt" in screen and "\\\\BIG\\" in screen

        t0 = time.perf_counter()
        done = subprocess.run(f.pinned([program, image + ":ro"]), env=run_env, stdin=subprocess.DEVNULL,
                              capture_output=True)
        seconds = time.perf_counter() - t0
        if not listed(done):
            fail(f"the panel did not list {FILES} items: status {done.returncode}, "
                 f"{done.stderr.decode(errors='replace')[-300:]}")
        return seconds

    def theirs():
        return tmuxbench.timed(f.pinned(["fls", image, big[0]]),
                               lambda done: done.returncode == 0 and done.stdout.count(b"\n") == FILES)

    f.paired(FIGURE, "s", "fls", ours, theirs)


tmuxbench.run(tmuxbench.Figures("panel-folder9000", [FIGURE]), body)
