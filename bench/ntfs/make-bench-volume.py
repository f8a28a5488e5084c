#!/usr/bin/env python3
"""Makes the NTFS volume of the read benchmarks with libntfs-3g.

  make-bench-volume.py IMAGE runs N [CLUSTERS] | packed

IMAGE must hold a fresh NTFS volume (mkntfs, 4 KiB clusters). "runs N"
makes runs.bin, N runs of CLUSTERS clusters of text (1 by default): 2N
files of CLUSTERS clusters are written side by side, a filler file takes
every cluster left, every other one of those files is removed (and the
last few, for the run list's own records), and runs.bin is written into
the holes. "packed" makes Packed/packed.bin, 64 MiB of compressible text in
a compressed folder. Prints the file's record number.
"""
import ctypes
import os
import sys
from ctypes import byref, c_uint32

sys.dont_write_bytecode = True  # no __pycache__ in the kit's folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
import ntfs3g  # noqa: E402
from ntfs3g import AT_DATA, FILE_ATTR_COMPRESSED, FILE_ATTR_DIRECTORY, S_IFDIR, S_IFREG, UNNAMED, lib  # noqa: E402

CLUSTER = 4096


def text(size, seed):
    words = [b"cluster ", b"record ", b"run ", b"volume ", b"index ", b"the ", b"of ", b"data\n"]
    out = bytearray()
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[x % len(words)]
    return bytes(out[:size])


class Volume(ntfs3g.Volume):
    def remove(self, path):
        parent, _, name = path.rpartition("/")
        target = self.inode(path)
        folder = self.inode(parent)
        unicode, length = self.unicode(name)
        if lib.ntfs_delete(self.handle, ("/" + path).encode(), target, folder, unicode, length):
            raise OSError("cannot remove " + path)

    @staticmethod
    def write(na, at, data):
        done = 0
        while done < len(data):
            n = lib.ntfs_attr_pwrite(na, at + done, len(data) - done, data[done:])
            if n <= 0:
                raise OSError("cannot write")
            done += n


def write_file(vol, path, data):
    ni = vol.create(path, S_IFREG)
    na = lib.ntfs_attr_open(ni, AT_DATA, UNNAMED, 0)
    for at in range(0, len(data), 1 << 16):
        vol.write(na, at, data[at:at + (1 << 16)])
    lib.ntfs_attr_close(na)
    record = vol.record(ni)
    lib.ntfs_inode_close(ni)
    return record


def fragmented(vol, clusters, per_run=1):
    hole = per_run * CLUSTER
    lib.ntfs_inode_close(vol.create("holes", S_IFDIR))
    for i in range(2 * clusters):
        write_file(vol, f"holes/{i:06d}", b"h" * hole)
    # The filler takes what is left, a cluster at a time (one large write
    # into a nearly full volume fails as a whole).
    filler = vol.create("filler", S_IFREG)
    na = lib.ntfs_attr_open(filler, AT_DATA, UNNAMED, 0)
    at = 0
    while lib.ntfs_attr_pwrite(na, at, CLUSTER, b"f" * CLUSTER) == CLUSTER:
        at += CLUSTER
    lib.ntfs_attr_close(na)
    lib.ntfs_inode_close(filler)
    # Every other one, and the last few side by side: the file's run list
    # needs some room of its own.
    for i in range(2 * clusters):
        if i % 2 == 0 or i >= 2 * clusters - max(16, clusters // 40):
            vol.remove(f"holes/{i:06d}")
    ni = vol.create("runs.bin", S_IFREG)
    na = lib.ntfs_attr_open(ni, AT_DATA, UNNAMED, 0)
    piece = text(hole, clusters)
    for i in range(clusters):
        # A piece of its own for each run; the runs differ by their first bytes.
        vol.write(na, i * hole, i.to_bytes(4, "little") + piece[4:])
    lib.ntfs_attr_close(na)
    print(vol.record(ni))
    lib.ntfs_inode_close(ni)


def main():
    vol = Volume(sys.argv[1])
    if sys.argv[2] == "runs":
        fragmented(vol, int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 1)
        vol.umount()
        return
    folder = vol.create("Packed", S_IFDIR)
    flags = c_uint32(FILE_ATTR_COMPRESSED | FILE_ATTR_DIRECTORY)
    if lib.ntfs_set_ntfs_attrib(folder, ctypes.string_at(byref(flags), 4), 4, 0):
        raise OSError("cannot compress Packed")
    lib.ntfs_inode_close(folder)
    print(write_file(vol, "Packed/packed.bin", text(64 << 20, 3)))
    vol.umount()


try:
    main()
except OSError as e:
    sys.exit(str(e))
