#!/usr/bin/env python3
# ntfs-tree.py VOLUME mkdir|rm PATH...: makes folders (parents first) or
# removes files in an NTFS volume file through libntfs-3g, the library of the
# ntfs-3g tools, since none of those tools does either without mounting.
# Paths are relative to the root folder, e.g. DOCS/Reports.
#
# ntfs-tree.py VOLUME build LIST <COMMANDS: runs the commands (one a line,
# shell-quoted words, # comments) on the volume and writes LIST, one line per
# file or named stream made: "RECORD SIZE SHA256 PATH[:STREAM]", the record
# number, the size and the SHA-256 of the bytes the file must read back as.
# File contents come from seeded generators (see content()).
#   mkdir PATH...                 folders, parents first
#   file PATH SIZE KIND SEED      a file written in one go
#   files COUNT SIZE FOLDER...    COUNT files FOLDER/f000001.txt ... of SIZE
#                                 numbered bytes in each FOLDER, only the very
#                                 first and last listed (for big volumes)
#   stream PATH NAME SIZE KIND SEED   a named $DATA stream of an existing file
#   link PATH NEWPATH             another name of PATH's file
#   dosname PATH SHORT            PATH's name becomes a Win32 name with the
#                                 DOS name SHORT beside it, or one Win32-and-DOS
#                                 name where SHORT is the same name
#   compress FOLDER               files made in FOLDER from now on are compressed
#   sparse PATH SIZE OFFSET:LENGTH:KIND:SEED...
#                                 a file of SIZE bytes with only the pieces
#                                 written, the rest left as holes
#   fragment PATH SIZE KIND SEED PIECE
#                                 a file written backwards PIECE bytes at a
#                                 time, which leaves it in many runs
#   holes PATH SIZE KIND SEED PIECE
#                                 a file of SIZE bytes with every other PIECE
#                                 written and the pieces between left as
#                                 holes: one run for each PIECE
#   fallocate PATH SIZE           runs ntfsfallocate -l SIZE on PATH (data size
#                                 grows, initialized size stays)
#   truncate PATH SIZE            runs ntfstruncate on PATH's $DATA
#   rm PATH...                    removes files for good
import ctypes
import hashlib
import random
import shlex
import subprocess
import sys
from ctypes import byref, c_uint32

sys.dont_write_bytecode = True  # no __pycache__ in the kit's folder
import ntfs3g  # noqa: E402
from ntfs3g import (AT_DATA, FILE_ATTR_COMPRESSED, FILE_ATTR_DIRECTORY, S_IFDIR, S_IFREG, UNNAMED,  # noqa: E402
                    lib)

WORDS = ("the of and to in is was that for it with as his on be at by had are but from or have an they "
         "which one you were all we her she there would their will when who him been has more if no out "
         "disk sector cluster record volume index folder file stream data run attribute name size").split()


def content(size, kind, seed):
    """Deterministic bytes: text (words, compressible), random, zeros,
    numbered (numbered lines), or mixed (64 KiB pieces of text, random and
    zeros in turn)."""
    rng = random.Random(seed)
    if kind == "random":
        return rng.randbytes(size)
    if kind == "zeros":
        return bytes(size)
    if kind == "numbered":
        lines = (f"{seed} {n:08d}\n" for n in range(1, size // 10 + 2))
        return "".join(lines).encode()[:size]
    if kind == "text":
        out, length = [], 0
        while length < size:
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + ".\n"
            out.append(line)
            length += len(line)
        return "".join(out).encode()[:size]
    if kind == "mixed":
        unit = 65536
        pieces = [content(min(unit, size - at), ("text", "random", "zeros")[(at // unit) % 3], f"{seed}/{at}")
                  for at in range(0, size, unit)]
        return b"".join(pieces)
    raise ValueError("unknown content kind " + kind)


class Volume(ntfs3g.Volume):
    def __init__(self, path):
        self.listed = []  # [record, path, bytes]
        super().__init__(path)

    def write(self, ni, at, data, stream=None):
        name, length = (UNNAMED, 0) if stream is None else self.unicode(stream)
        na = lib.ntfs_attr_open(ni, AT_DATA, name, length)
        if not na:
            raise OSError("cannot open $DATA")
        done = 0
        while done < len(data):
            n = lib.ntfs_attr_pwrite(na, at + done, len(data) - done, data[done:])
            if n <= 0:
                lib.ntfs_attr_close(na)
                raise OSError(ctypes.get_errno(), "cannot write $DATA")
            done += n
        lib.ntfs_attr_close(na)

    def listed_entry(self, path):
        for entry in self.listed:
            if entry[1] == path:
                return entry
        raise OSError("not made here: " + path)

    # Commands.
    def do_mkdir(self, *paths):
        for path in paths:
            self.close(self.create(path, S_IFDIR))

    def do_rm(self, *paths):
        for path in paths:
            parent, _, name = path.rpartition("/")
            # The file before its folder: a folder opened before a lookup
            # through it can leave a later removal unable to find its name.
            target = self.inode(path)
            folder = self.inode(parent)
            unicode, length = self.unicode(name)
            # ntfs_delete closes both inodes.
            if lib.ntfs_delete(self.handle, ("/" + path).encode(), target, folder, unicode, length):
                raise OSError(ctypes.get_errno(), "cannot remove " + path)
            self.listed = [e for e in self.listed if e[1] != path]

    def do_file(self, path, size, kind, seed):
        data = content(int(size), kind, seed)
        ni = self.create(path, S_IFREG)
        self.write(ni, 0, data)
        self.listed.append([self.record(ni), path, data])
        self.close(ni)

    def do_files(self, count, size, *folders):
        for folder in folders:
            for n in range(1, int(count) + 1):
                name = f"{folder}/f{n:06d}.txt"
                data = content(int(size), "numbered", name)
                ni = self.create(name, S_IFREG)
                self.write(ni, 0, data)
                if (folder, n) in ((folders[0], 1), (folders[-1], int(count))):
                    self.listed.append([self.record(ni), name, data])
                self.close(ni)

    def do_stream(self, path, stream, size, kind, seed):
        data = content(int(size), kind, seed)
        ni = self.inode(path)
        unicode, length = self.unicode(stream)
        if lib.ntfs_attr_add(ni, AT_DATA, unicode, length, None, 0):
            raise OSError("cannot add stream " + stream)
        self.write(ni, 0, data, stream)
        self.listed.append([self.record(ni), path + ":" + stream, data])
        self.close(ni)

    def do_link(self, path, new):
        parent, _, name = new.rpartition("/")
        ni = self.inode(path)
        folder = self.inode(parent)
        unicode, length = self.unicode(name)
        if lib.ntfs_link(ni, folder, unicode, length):
            raise OSError("cannot link " + new)
        entry = self.listed_entry(path)
        self.listed.append([entry[0], new, entry[2]])
        self.close(folder)
        self.close(ni)

    def do_dosname(self, path, short):
        parent = path.rpartition("/")[0]
        ni = self.inode(path)
        folder = self.inode(parent)
        # Closes the file's inode, not the folder's.
        if lib.ntfs_set_ntfs_dos_name(ni, folder, short.encode(), len(short.encode()), 0):
            raise OSError("cannot give " + path + " the DOS name " + short)
        self.close(folder)

    def do_compress(self, folder):
        ni = self.inode(folder)
        flags = c_uint32(FILE_ATTR_COMPRESSED | FILE_ATTR_DIRECTORY)
        if lib.ntfs_set_ntfs_attrib(ni, ctypes.string_at(byref(flags), 4), 4, 0):
            raise OSError("cannot compress " + folder)
        self.close(ni)

    def do_sparse(self, path, size, *pieces):
        data = bytearray(int(size))
        ni = self.create(path, S_IFREG)
        for piece in pieces:
            at, length, kind, seed = piece.split(":")
            chunk = content(int(length), kind, seed)
            data[int(at):int(at) + len(chunk)] = chunk
            self.write(ni, int(at), chunk)
        na = lib.ntfs_attr_open(ni, AT_DATA, UNNAMED, 0)
        if not na or lib.ntfs_attr_truncate(na, int(size)):
            raise OSError("cannot size " + path)
        lib.ntfs_attr_close(na)
        self.listed.append([self.record(ni), path, bytes(data)])
        self.close(ni)

    def run(self, *command):
        self.umount()
        done = subprocess.run(command, capture_output=True, text=True)
        self.mount()
        if done.returncode:
            raise OSError(" ".join(command) + " failed: " + done.stderr.strip())
        return done.stdout

    def do_fragment(self, path, size, kind, seed, piece):
        # Each piece fills the hole in front of the pieces written so far;
        # libntfs-3g seldom finds it clusters just before theirs, so most
        # pieces become runs of their own (how many depends on the volume).
        data = content(int(size), kind, seed)
        piece = int(piece)
        ni = self.create(path, S_IFREG)
        for at in reversed(range(0, len(data), piece)):
            self.write(ni, at, data[at:at + piece])
        self.listed.append([self.record(ni), path, data])
        self.close(ni)

    def do_holes(self, path, size, kind, seed, piece):
        data = bytearray(content(int(size), kind, seed))
        piece = int(piece)
        ni = self.create(path, S_IFREG)
        for at in range(0, len(data), piece):
            if at // piece % 2:
                data[at:at + piece] = bytes(len(data[at:at + piece]))
            else:
                self.write(ni, at, bytes(data[at:at + piece]))
        na = lib.ntfs_attr_open(ni, AT_DATA, UNNAMED, 0)
        if not na or lib.ntfs_attr_truncate(na, len(data)):
            raise OSError("cannot size " + path)
        lib.ntfs_attr_close(na)
        self.listed.append([self.record(ni), path, bytes(data)])
        self.close(ni)

    def do_fallocate(self, path, size):
        entry = self.listed_entry(path)
        self.run("ntfsfallocate", "-l", size, self.path, "/" + path)
        entry[2] = entry[2] + bytes(int(size) - len(entry[2]))

    def do_truncate(self, path, size):
        entry = self.listed_entry(path)
        self.run("ntfstruncate", "-f", self.path, str(entry[0]), size)
        entry[2] = entry[2][:int(size)] + bytes(max(0, int(size) - len(entry[2])))


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in ("mkdir", "rm", "build"):
        sys.exit("usage: ntfs-tree.py VOLUME mkdir|rm PATH... | ntfs-tree.py VOLUME build LIST <COMMANDS")
    vol = Volume(sys.argv[1])
    if sys.argv[2] == "build":
        commands = [shlex.split(line, comments=True) for line in sys.stdin]
    else:
        commands = [[sys.argv[2]] + sys.argv[3:]]
    for words in commands:
        if not words:
            continue
        action = getattr(vol, "do_" + words[0], None)
        if not action:
            sys.exit("unknown command " + words[0])
        try:
            action(*words[1:])
        except (OSError, TypeError, ValueError) as e:
            sys.exit(f"{shlex.join(words)}: {e}")
    vol.umount()
    if sys.argv[2] == "build":
        with open(sys.argv[3], "w", encoding="utf-8") as out:
            for record, path, data in vol.listed:
                out.write(f"{record} {len(data)} {hashlib.sha256(data).hexdigest()} {path}\n")


main()
