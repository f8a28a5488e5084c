#!/usr/bin/env python3
"""Tools > Write sectors to file in the real program, in tmux, beside dd.

WriteSectorsToFile/1GiB: the whole of a 1 GiB image of random data (its
pages in the page cache) copied to a file in the scratch folder, timed
from the Enter that starts it until the file holds all of it (the copy's
last write comes with its close), against `dd bs=1M` copying the image to
the same folder. The first round checks that the copy equals the image.
WriteSectorsToFile/1GiB-to-tmpfs: the same onto a tmpfs (/dev/shm).

WriteSectorsToFile/esc: a copy of the same image cancelled with Esc, timed
from the key to the "Cancelled" box, against dd, copying the same, stopped
with Ctrl+C in its own pane, timed from the key to its end.

Both programs run on one CPU; the output files are removed before every
round, and each timed copy starts a second after an untimed dd of the
image into the same folder, whose file was removed. Run by tools/bench.
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail  # noqa: E402

SIZE = 1 << 30
SECTORS = SIZE // 512
COPY, TMPFS, ESC = "WriteSectorsToFile/1GiB", "WriteSectorsToFile/1GiB-to-tmpfs", "WriteSectorsToFile/esc"


def removed(path):
    if os.path.exists(path):
        os.unlink(path)


def settle(image, folder):
    """What comes before each timed copy, the same for both: an untimed
    `dd bs=1M` of the image into `folder`, removed, then a pause. On a
    disk's file system a copy that follows another writer's copy can take
    several times as long as one that follows a dd (seen with dd after our
    copy and after a plain 32 KiB read-write loop alike), so each side
    follows the same copy; the pause because the system frees the blocks of
    a removed file after the removal, and whichever copy came right after
    would pay for that."""
    primer = os.path.join(folder, "primer.bin")
    done = subprocess.run(["dd", f"if={image}", f"of={primer}", "bs=1M", "status=none"], capture_output=True)
    removed(primer)
    if done.returncode != 0:
        fail(f"the untimed copy before a round failed: {done.stderr.decode(errors='replace')}")
    time.sleep(1)


def wait_size(path, size, seconds=120):
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        try:
            if os.stat(path).st_size >= size:
                return time.perf_counter()
        except FileNotFoundError:
            pass
        time.sleep(0.0005)
    fail(f"{path} did not reach {size} bytes")


def ask_copy(tmux, target):
    """Tools, Write sectors to file, the whole disk from sector 0, up to the
    name prompt with the name typed."""
    tmuxbench.goto_sector(tmux, 0)
    tmux.keys("M-t", "Up", "Up", "Up", "Enter")
    tmux.await_text("Select physical sectors")
    tmux.keys("End", *(["BSpace"] * 10), str(SECTORS), "Enter")
    tmux.await_text("Write sectors to file")
    tmux.keys("-l", target)


def body(f):
    image = os.path.join(f.scratch, "disk.img")
    tmuxbench.write_image(image, SIZE, lambda at: os.urandom(1 << 20))
    # The scratch folder's file system, and a tmpfs, where writing costs the
    # same every time (on a disk's file system the system's cost of taking
    # fresh pages for a new file varies several times over between copies).
    targets = [(COPY, f.scratch)]
    ours_file = dd_file = None
    tmux = tmuxbench.Tmux(f, f"exec taskset -c {f.cpu} '{f.program()}' '{image}'")
    try:
        shm = "/dev/shm"
        if f.wanted(TMPFS):
            room = os.statvfs(shm) if os.path.isdir(shm) else None
            if room is None or room.f_bavail * room.f_frsize < 3 * SIZE:
                fail(f"no room for two copies of 1 GiB in {shm}")
            targets.append((TMPFS, tempfile.mkdtemp(prefix="brindemar-bench.", dir=shm)))
        tmuxbench.open_disk_window(tmux)
        checked = False

        def ours():
            nonlocal checked
            removed(ours_file)
            ask_copy(tmux, ours_file)
            settle(image, os.path.dirname(ours_file))
            t0 = time.perf_counter()
            tmux.keys("Enter")
            t1 = wait_size(ours_file, SIZE)
            tmux.await_text("Write sectors to file", gone=True)
            tmux.await_text(f"Done: {SECTORS} sector(s) copied")
            if os.stat(ours_file).st_size != SIZE:
                fail("the copy is not the size of the disk")
            if not checked:
                if not filecmp.cmp(image, ours_file, shallow=False):
                    fail("the copy differs from the image")
                checked = True
            removed(ours_file)
            return t1 - t0

        def dd():
            removed(dd_file)
            settle(image, os.path.dirname(dd_file))
            seconds = tmuxbench.timed(f.pinned(["dd", f"if={image}", f"of={dd_file}", "bs=1M"]),
                                      lambda d: d.returncode == 0 and os.stat(dd_file).st_size == SIZE)
            removed(dd_file)
            return seconds

        for name, folder in targets:
            if f.wanted(name):
                ours_file = os.path.join(folder, "ours.bin")
                dd_file = os.path.join(folder, "dd.bin")
                f.paired(name, "s", "dd bs=1M", ours, dd)
        ours_file = os.path.join(f.scratch, "ours.bin")
        dd_file = os.path.join(f.scratch, "dd.bin")

        if f.wanted(ESC):
            def ours_esc():
                removed(ours_file)
                ask_copy(tmux, ours_file)
                tmux.keys("Enter")
                wait_size(ours_file, 64 << 20)  # well under way
                t0 = time.perf_counter()
                tmux.keys("Escape")
                # The box's "Cancelled" (the message line's is "Cancelled:",
                # and stays when the box is gone).
                tmux.await_text("Cancelled ", poll=0.001)
                t1 = time.perf_counter()
                tmux.keys("Enter")
                tmux.await_text("Cancelled ", gone=True)
                removed(ours_file)
                return t1 - t0

            def dd_ctrl_c():
                removed(dd_file)
                pane = tmuxbench.Tmux(f, f"exec taskset -c {f.cpu} dd if='{image}' of='{dd_file}' bs=1M",
                                      name="dd")
                try:
                    wait_size(dd_file, 64 << 20)
                    t0 = time.perf_counter()
                    pane.keys("C-c")
                    t1 = pane.ended(poll=0.001)
                    if t1 is None:
                        fail("dd did not end on Ctrl+C")
                    return t1 - t0
                finally:
                    pane.close()
                    removed(dd_file)

            f.paired(ESC, "s", "dd, Ctrl+C", ours_esc, dd_ctrl_c)
        tmux.quit()
    finally:
        tmux.close()
        for _, folder in targets[1:]:
            shutil.rmtree(folder, ignore_errors=True)


tmuxbench.run(tmuxbench.Figures("write-sectors", [COPY, TMPFS, ESC]), body)
