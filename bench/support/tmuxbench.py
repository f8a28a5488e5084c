"""What the end-to-end benchmark scripts share: the set-up tools/bench gives
them, a private tmux server running the real program, paired rounds against
an independent tool, and the figures file.

A script names its figures with Figures(...) first: run with --list it
prints them and ends (tools/bench runs a script only when its filter
matches one of them). Each figure is measured in rounds in which ours and
the reference take turns, the order swapped every round, on one CPU; every
round gives one pair of costs (seconds, bytes, ...), and the pairs go to the
figures file only when the whole script succeeded, so that a benchmark that
cannot measure prints no figure. Any failure raises Failed, which ends the
script with status 1 and a message.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

PROCESS = "process"  # both sides are whole processes


class Failed(Exception):
    pass


def fail(message):
    raise Failed(message)


class Figures:
    """The figures of one script, their pairs and the set-up."""

    def __init__(self, bench, names):
        self.bench = bench
        self.names = names
        if len(sys.argv) > 1 and sys.argv[1] == "--list":
            print("\n".join(names))
            sys.exit(0)
        self.dir = os.environ.get("BRINDEMAR_BINARY_DIR")
        self.out = os.environ.get("BRINDEMAR_BENCH_FIGURES")
        if not self.dir or not self.out:
            sys.exit(f"{bench}: run through tools/bench")
        pattern = os.environ.get("BRINDEMAR_BENCH_FILTER", "")
        self.filter = re.compile(pattern, re.I) if pattern else None
        self.rounds = max(5, int(os.environ.get("BRINDEMAR_BENCH_ROUNDS", "5")))
        os.makedirs(os.path.join(self.dir, "scratch"), exist_ok=True)
        self.scratch = tempfile.mkdtemp(prefix=bench + ".", dir=os.path.join(self.dir, "scratch"))
        self.pairs = []
        # The last CPU, for ours and the reference alike.
        self.cpu = str(os.cpu_count() - 1)

    def wanted(self, name):
        return self.filter is None or self.filter.search(name) is not None

    def program(self, name="brindemar-ntfs"):
        path = os.path.join(self.dir, name)
        if not os.access(path, os.X_OK):
            fail(f"{path} is not built")
        return path

    def pinned(self, argv):
        return ["taskset", "-c", self.cpu] + list(argv)

    def pair(self, name, unit, reference, kind, ours, theirs):
        if name not in self.names:
            fail(f"{name} is not one of the script's figures")
        self.pairs.append((name, unit, reference, kind, ours, theirs))
        print(f"{name}: ours {ours:.6g} {unit}, {reference} {theirs:.6g} {unit}", flush=True)

    def paired(self, name, unit, reference, ours, theirs, kind=PROCESS):
        """Rounds of ours() and theirs() in turn, each returning its cost."""
        for round_ in range(self.rounds):
            if round_ % 2 == 0:
                a = ours()
                b = theirs()
            else:
                b = theirs()
                a = ours()
            self.pair(name, unit, reference, kind, a, b)

    def commit(self):
        with open(self.out, "a") as f:
            for p in self.pairs:
                f.write("\t".join(str(x) for x in p) + "\n")

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def run(figures, body):
    """Runs body(figures); writes the pairs when it succeeded."""
    try:
        body(figures)
        figures.commit()
    except Failed as e:
        print(f"{figures.bench}: {e}", file=sys.stderr)
        sys.exit(1)
    finally:
        figures.close()


def shell(command):
    """What a bash command prints; a failure ends the script with the end
    of what it said on its error stream."""
    done = subprocess.run(["bash", "-c", command], capture_output=True)
    if done.returncode != 0:
        fail(f"{command[:80]}...: {done.stderr.decode(errors='replace')[-400:]}")
    return done.stdout.decode()


def timed(argv, check=None, stdout=subprocess.PIPE):
    """Seconds a whole process takes; check(completed) must hold. Its
    output is kept for check unless `stdout` sends it elsewhere."""
    t0 = time.perf_counter()
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - t0
    if check is not None and not check(done):
        fail(f"{' '.join(argv[:4])}... did not do its work: status {done.returncode}, "
             f"{done.stderr.decode(errors='replace')[-300:]}")
    return seconds


class Tmux:
    """A tmux server of its own with the program in session "ours"."""

    def __init__(self, figures, command, columns=80, rows=25, name="ours"):
        self.figures = figures
        self.socket = os.path.join(figures.scratch, "tmux-" + name)
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "ours", "-x", str(columns), "-y", str(rows),
                  command)

    def tmux(self, *args, check=True):
        done = subprocess.run(["tmux", "-S", self.socket] + list(args), capture_output=True)
        if check and done.returncode != 0:
            fail(f"tmux {' '.join(args[:3])}: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("utf-8", errors="replace")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "ours", *keys)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "ours", check=False)

    def pid(self):
        return int(self.tmux("display-message", "-p", "-t", "ours", "#{pane_pid}").strip())

    def await_text(self, text, gone=False, seconds=10, poll=0.005):
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            if (text in self.screen()) != gone:
                return
            time.sleep(poll)
        fail(f"{'still' if gone else 'no'} \"{text}\" on the screen:\n{self.screen()}")

    def stream(self):
        """From now on what the program writes to the terminal also goes to a
        file; the offset of its end is where a later wait_output looks from."""
        self.output = os.path.join(self.figures.scratch, "output-" + os.path.basename(self.socket))
        open(self.output, "wb").close()
        self.tmux("pipe-pane", "-o", "-t", "ours", f"cat >> '{self.output}'")

    def output_end(self):
        return os.path.getsize(self.output)

    def wait_output(self, marker, since, seconds=120, poll=0.0005):
        """The moment `marker` (bytes) is seen in what the program wrote after
        offset `since`."""
        end = time.perf_counter() + seconds
        with open(self.output, "rb") as f:
            f.seek(since)
            seen = b""
            while time.perf_counter() < end:
                chunk = f.read()
                if chunk:
                    seen += chunk
                    if marker in seen:
                        return time.perf_counter()
                else:
                    time.sleep(poll)
        fail(f"no {marker!r} in the program's output:\n{self.screen()}")

    def ended(self, seconds=10, poll=0.05):
        """Waits for the program to end; the moment it was seen to have."""
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            if subprocess.run(["tmux", "-S", self.socket, "has-session", "-t", "ours"],
                              capture_output=True).returncode != 0:
                return time.perf_counter()
            time.sleep(poll)
        return None

    def quit(self, seconds=10):
        self.keys("M-x")
        if self.ended(seconds) is None:
            fail("the program did not end on Alt+X")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def open_disk_window(tmux):
    """From the drive dialog to the disk window of the first drive, with no
    partitions dialog in front."""
    tmux.await_text("Select drive")
    tmux.keys("Enter")
    tmux.await_text("v01.35(ntfs)")
    time.sleep(0.2)
    if "FSystem" in tmux.screen():
        tmux.keys("Escape")
        tmux.await_text("FSystem", gone=True)


def goto_sector(tmux, sector):
    tmux.keys("M-p")
    tmux.await_text("Goto physical sector")
    tmux.keys("End", *(["BSpace"] * 10), str(sector), "Enter")
    tmux.await_text(f" phys.sec:{sector} ")


def write_image(path, size, fill=None):
    """A file of `size` bytes written whole (not sparse), 1 MiB at a time,
    each piece from fill(offset) (zeros by default), and synced."""
    piece = 1 << 20
    with open(path, "wb") as f:
        for at in range(0, size, piece):
            f.write(fill(at) if fill else bytes(piece))
        # On the disk before anything is timed: the system's writing it back
        # later would slow whatever runs then.
        f.flush()
        os.fsync(f.fileno())
    st = os.stat(path)
    if st.st_size != size or st.st_blocks * 512 < size:
        fail(f"{path} is not written whole")


class Pty:
    """A program on a pseudo-terminal of its own."""

    def __init__(self, argv, env=None, columns=80, rows=25):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                # The size first: the program reads it when it starts.
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                os.execvpe(argv[0], argv, env or os.environ)
            finally:
                os._exit(127)

    def read(self, until=None, quiet=0.1, seconds=10):
        """What comes until `until` has come and then nothing for `quiet`
        seconds (or, without `until`, until nothing comes for `quiet`); the
        bytes and the time the last of them came."""
        got = b""
        last = time.perf_counter()
        end = last + seconds
        while True:
            now = time.perf_counter()
            if now > end:
                fail(f"no {until!r} from {self.pid}: {got[-400:]!r}")
            wait = quiet if until is None or until in got else min(quiet, end - now)
            ready, _, _ = select.select([self.fd], [], [], wait)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    if until is not None and until in got:
                        return got, last  # what was waited for came before the end
                    fail(f"process {self.pid} ended: {got[-400:]!r}")
                got += chunk
                last = time.perf_counter()
            elif until is None or until in got:
                return got, last

    def send(self, data):
        os.write(self.fd, data)

    def ended(self, seconds=10):
        """Waits for the program to end; its exit status, None when it did not."""
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pid = 0
                return os.waitstatus_to_exitcode(status)
            try:
                os.read(self.fd, 65536)  # keeps a program that writes going
            except OSError:
                pass
            time.sleep(0.001)
        return None

    def close(self):
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
        os.close(self.fd)
