#!/usr/bin/env python3
"""brindemar-ntfsread, the engine's command-line reader, beside sleuthkit's
and ntfs-3g's tools: whole processes against whole processes, each run on
the same volume on one CPU, output to /dev/null.

NtfsRead/cat-1GiB-14668-runs: a file of 1 GiB (and 7 MiB) in 14,668 runs
of 18 clusters (4 KiB clusters), made by make-bench-volume.py, read whole
against `icat`; the first round checks that both give the same bytes.
NtfsRead/ls-100000: a folder of 100,000 files (an image kit volume made the
same way), listed against `ntfsls -p`; both must list every name.
Run by tools/bench.
"""
import hashlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail, shell  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CAT, LS = "NtfsRead/cat-1GiB-14668-runs", "NtfsRead/ls-100000"
RUNS, PER_RUN = 14668, 18
FILES = 100000


def digest(argv):
    h = hashlib.sha256()
    with subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as p:
        for chunk in iter(lambda: p.stdout.read(1 << 20), b""):
            h.update(chunk)
    if p.returncode != 0:
        fail(f"{argv[0]} failed: status {p.returncode}")
    return h.hexdigest()


def body(f):
    reader = f.program("tests/ntfs/brindemar-ntfsread")
    null = open(os.devnull, "wb")
    if f.wanted(CAT):
        image = os.path.join(f.scratch, "runs.img")
        megabytes = RUNS * 2 * PER_RUN * 4096 // (1 << 20) + 200
        record = shell(f"truncate -s {megabytes}M '{image}' && mkntfs -F -Q -q -c 4096 '{image}' >/dev/null 2>&1 && "
                       f"python3 '{ROOT}/bench/ntfs/make-bench-volume.py' '{image}' runs {RUNS} {PER_RUN}").strip()
        ours_argv = [reader, image, "0", "cat", record]
        icat_argv = ["icat", image, record]
        if digest(ours_argv) != digest(icat_argv):
            fail("brindemar-ntfsread cat and icat give different bytes")
        f.paired(CAT, "s", "icat",
                 lambda: tmuxbench.timed(f.pinned(ours_argv), lambda d: d.returncode == 0, stdout=null),
                 lambda: tmuxbench.timed(f.pinned(icat_argv), lambda d: d.returncode == 0, stdout=null))
    if f.wanted(LS):
        image = os.path.join(f.scratch, "folder.img")
        kit = os.path.join(ROOT, "tools", "images")
        shell(f". '{kit}/lib.sh' && ntfs_volume '{image}' $((200 * 1024 * 1024)) LSBENCH && "
              f"printf 'mkdir F100K\\nfiles {FILES} 0 F100K\\n' | python3 '{kit}/ntfs-tree.py' '{image}' build '{image}.files'")
        folder = "64"  # the first folder mkdir makes
        ours_argv = [reader, image, "0", "ls", folder]
        ntfsls_argv = ["ntfsls", "-p", "/F100K", image]

        def lines(argv, want):
            def check(done):
                return done.returncode == 0 and done.stdout.count(b"\n") == want
            return check
        f.paired(LS, "s", "ntfsls -p",
                 lambda: tmuxbench.timed(f.pinned(ours_argv), lines(ours_argv, FILES)),
                 lambda: tmuxbench.timed(f.pinned(ntfsls_argv), lines(ntfsls_argv, FILES + 1)))  # ntfsls adds "."


tmuxbench.run(tmuxbench.Figures("ntfsread", [CAT, LS]), body)
