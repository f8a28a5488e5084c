#!/usr/bin/env python3
"""Makes the NTFS volume of the read benchmarks with libntfs-3g.

  make-bench-volume.py IMAGE runs N | packed

IMAGE must hold a fresh NTFS volume (mkntfs, 4 KiB clusters). "runs N"
makes runs.bin, N clusters of text, each cluster a run of its own: 2N
one-cluster files are written side by side, a filler file takes every
cluster left, every other one-cluster file is removed (and the last few,
for the run list's own records), and runs.bin is written into the holes. "packed" makes Packed/packed.bin, 64 MiB of
compressible text in a compressed folder. Prints the file's record number.
"""
import ctypes
import ctypes.util
import sys
from ctypes import POINTER, byref, c_char_p, c_int, c_int64, c_uint, c_uint8, c_uint16, c_uint32, c_void_p

S_IFDIR = 0o040000
S_IFREG = 0o100000
AT_DATA = 0x80
FILE_ATTR_DIRECTORY = 0x0010
FILE_ATTR_COMPRESSED = 0x0800
UNNAMED = (c_uint16 * 1)(0)
CLUSTER = 4096

lib = ctypes.CDLL(ctypes.util.find_library("ntfs-3g") or "libntfs-3g.so.89", use_errno=True)
for name, res, args in [
    ("ntfs_mount", c_void_p, [c_char_p, c_uint]),
    ("ntfs_umount", c_int, [c_void_p, c_int]),
    ("ntfs_pathname_to_inode", c_void_p, [c_void_p, c_void_p, c_char_p]),
    ("ntfs_mbstoucs", c_int, [c_char_p, POINTER(POINTER(c_uint16))]),
    ("ntfs_create", c_void_p, [c_void_p, c_uint32, POINTER(c_uint16), c_uint8, c_uint]),
    ("ntfs_inode_close", c_int, [c_void_p]),
    ("ntfs_attr_open", c_void_p, [c_void_p, c_uint32, POINTER(c_uint16), c_uint32]),
    ("ntfs_attr_close", None, [c_void_p]),
    ("ntfs_attr_pwrite", c_int64, [c_void_p, c_int64, c_int64, c_void_p]),
    ("ntfs_delete", c_int, [c_void_p, c_char_p, c_void_p, c_void_p, POINTER(c_uint16), c_uint8]),
    ("ntfs_set_ntfs_attrib", c_int, [c_void_p, c_char_p, ctypes.c_size_t, c_int]),
]:
    getattr(lib, name).restype = res
    getattr(lib, name).argtypes = args


def text(size, seed):
    words = [b"cluster ", b"record ", b"run ", b"volume ", b"index ", b"the ", b"of ", b"data\n"]
    out = bytearray()
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[x % len(words)]
    return bytes(out[:size])


class Volume:
    def __init__(self, path):
        self.path = path
        self.mount()

    def mount(self):
        self.handle = lib.ntfs_mount(self.path.encode(), 0)
        if not self.handle:
            sys.exit("cannot open " + self.path)

    def umount(self):
        if lib.ntfs_umount(self.handle, 0):
            sys.exit("cannot close the volume")

    @staticmethod
    def unicode(name):
        out = POINTER(c_uint16)()
        length = lib.ntfs_mbstoucs(name.encode(), byref(out))
        return out, length

    def remove(self, path):
        parent, _, name = path.rpartition("/")
        target = self.inode(path)
        folder = self.inode(parent)
        unicode, length = self.unicode(name)
        if lib.ntfs_delete(self.handle, ("/" + path).encode(), target, folder, unicode, length):
            sys.exit("cannot remove " + path)

    def inode(self, path):
        ni = lib.ntfs_pathname_to_inode(self.handle, None, ("/" + path).encode())
        if not ni:
            sys.exit("no file /" + path)
        return ni

    def create(self, path, mode):
        parent, _, name = path.rpartition("/")
        folder = self.inode(parent)
        unicode = POINTER(c_uint16)()
        length = lib.ntfs_mbstoucs(name.encode(), byref(unicode))
        made = lib.ntfs_create(folder, 0, unicode, length, mode)
        lib.ntfs_inode_close(folder)
        if not made:
            sys.exit("cannot create " + path)
        return made

    @staticmethod
    def record(ni):
        return ctypes.cast(ni, POINTER(ctypes.c_uint64))[0]

    @staticmethod
    def write(na, at, data):
        done = 0
        while done < len(data):
            n = lib.ntfs_attr_pwrite(na, at + done, len(data) - done, data[done:])
            if n <= 0:
                sys.exit("cannot write")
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


def fragmented(vol, clusters):
    lib.ntfs_inode_close(vol.create("holes", S_IFDIR))
    for i in range(2 * clusters):
        write_file(vol, f"holes/{i:06d}", b"h" * CLUSTER)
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
    data = text(clusters * CLUSTER, clusters)
    for i in range(clusters):
        vol.write(na, i * CLUSTER, data[i * CLUSTER:(i + 1) * CLUSTER])
    lib.ntfs_attr_close(na)
    print(vol.record(ni))
    lib.ntfs_inode_close(ni)


def main():
    vol = Volume(sys.argv[1])
    if sys.argv[2] == "runs":
        fragmented(vol, int(sys.argv[3]))
        vol.umount()
        return
    folder = vol.create("Packed", S_IFDIR)
    flags = c_uint32(FILE_ATTR_COMPRESSED | FILE_ATTR_DIRECTORY)
    if lib.ntfs_set_ntfs_attrib(folder, ctypes.string_at(byref(flags), 4), 4, 0):
        sys.exit("cannot compress Packed")
    lib.ntfs_inode_close(folder)
    print(write_file(vol, "Packed/packed.bin", text(64 << 20, 3)))
    vol.umount()


main()
