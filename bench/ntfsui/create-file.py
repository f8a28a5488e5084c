#!/usr/bin/env python3
"""Create NT file of a 64 MiB host file: the real program, run headless on
a script (the drive, the Partitions dialog's NTFS row, Mount, the form's
OK, then NTTools, Create NT file, the source and its name), beside ntfscp
copying the same file into the same volume: whole processes against whole
processes, on one CPU. Ours works on a disk with an MBR and the volume in
its partition at 2048, ntfscp (which takes no offset) on that partition
alone: the same volume's bytes. Before each run its side gets a fresh copy,
made outside the timing. A first run of each is checked: the file holds
the source's bytes (icat) and ntfsfix accepts the volume.
Run by tools/bench.
"""
import hashlib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tmuxbench  # noqa: E402
from tmuxbench import fail, shell  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FIGURE = "CreateNtFile/64MiB"
MIB = 64
SECTORS = 160 * 2048  # a 160 MiB volume


def body(f):
    program = f.program()
    s = f.scratch
    volume, disk, source = (os.path.join(s, n) for n in ("volume.img", "disk.img", "big.bin"))
    kit = os.path.join(ROOT, "tools", "images")
    shell(f". '{kit}/lib.sh' && ntfs '{volume}' {SECTORS} 2048 BENCH && blank '{disk}' $(( (2048 + {SECTORS}) * 512 )) && "
          f"printf 'label: dos\\nunit: sectors\\n\\nstart=2048, size={SECTORS}, type=7\\n' | "
          f"sfdisk -q --no-reread --no-tell-kernel '{disk}' >/dev/null && place '{volume}' '{disk}' 2048 && "
          f"head -c {MIB * 1024 * 1024} /dev/urandom >'{source}'")
    with open(source, "rb") as src:
        want = hashlib.sha256(src.read()).hexdigest()
    script = os.path.join(s, "script")
    with open(script, "w") as out:
        out.write("key Enter\nidle 5\nkey Down\nkey Down\nkey Alt+M\nidle 5\nkey Enter\nidle 20\n"
                  f"key Alt+N\nkey Enter\nidle 2\ntype \"{source}\"\nkey Enter\nidle 2\nkey Enter\nidle 2\nkey Alt+X\n")
    ours_disk, theirs_volume = os.path.join(s, "ours.img"), os.path.join(s, "theirs.img")
    env = dict(os.environ, HOST_SCRIPT=script, HOST_DUMP=os.devnull)

    def ours():
        shell(f"cp --sparse=always '{disk}' '{ours_disk}' && sync")
        argv = f.pinned([program, ours_disk])
        t0 = time.perf_counter()
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True)
        seconds = time.perf_counter() - t0
        if done.returncode != 0:
            fail(f"the program ended with status {done.returncode}")
        return seconds

    def theirs():
        shell(f"cp --sparse=always '{volume}' '{theirs_volume}' && sync")
        return tmuxbench.timed(f.pinned(["ntfscp", "-q", theirs_volume, source, "big.bin"]),
                               lambda done: done.returncode == 0)

    def check(who, image, offset, bare):
        record = shell(f"ifind -o {offset} -n /big.bin '{image}'").strip()
        got = hashlib.sha256(subprocess.run(["icat", "-o", str(offset), image, record],
                                            capture_output=True).stdout).hexdigest()
        if got != want:
            fail(f"{who}: big.bin does not hold the source's bytes")
        if "processed successfully" not in shell(f"ntfsfix -n '{bare}' 2>&1"):
            fail(f"{who}: ntfsfix refuses the volume")

    ours()
    shell(f"dd if='{ours_disk}' of='{s}/ours-volume.img' bs=512 skip=2048 count={SECTORS} conv=sparse status=none")
    check("ours", ours_disk, 2048, f"{s}/ours-volume.img")
    theirs()
    check("ntfscp", theirs_volume, 0, theirs_volume)
    f.paired(FIGURE, "s", "ntfscp", ours, theirs)


tmuxbench.run(tmuxbench.Figures("create-file", [FIGURE]), body)
