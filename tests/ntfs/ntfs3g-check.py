#!/usr/bin/env python3
"""Files of an NTFS volume as libntfs-3g, the library of the ntfs-3g tools,
finds them by path (its own lookups through the folder indexes), the volume
opened read-only.

  ntfs3g-check.py IMAGE found <LINES   each line "PATH<TAB>SHA256": the file
                                       is found and its unnamed $DATA reads
                                       back with that SHA-256 ("-": any)
  ntfs3g-check.py IMAGE absent <LINES  each line a PATH that must not be found

Paths are relative to the root folder. Prints one line per path that fails
and exits with 1 when there is any; bare volumes only.
"""
import ctypes
import hashlib
import os
import sys
from ctypes import c_char_p, c_int64, c_uint, c_void_p

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from ntfs3g import AT_DATA, UNNAMED, lib  # noqa: E402

lib.ntfs_attr_pread.restype = c_int64
lib.ntfs_attr_pread.argtypes = [c_void_p, c_int64, c_int64, c_char_p]
NTFS_MNT_RDONLY = 1


def read(ni):
    na = lib.ntfs_attr_open(ni, AT_DATA, UNNAMED, 0)
    if not na:
        return None
    data, at = bytearray(), 0
    buf = ctypes.create_string_buffer(65536)
    while True:
        n = lib.ntfs_attr_pread(na, at, len(buf), buf)
        if n < 0:
            lib.ntfs_attr_close(na)
            return None
        if n == 0:
            break
        data += buf.raw[:n]
        at += n
    lib.ntfs_attr_close(na)
    return bytes(data)


def main():
    image, mode = sys.argv[1], sys.argv[2]
    vol = lib.ntfs_mount(image.encode(), c_uint(NTFS_MNT_RDONLY))
    if not vol:
        sys.exit("cannot open " + image)
    failed = 0
    for line in sys.stdin.read().splitlines():
        if not line:
            continue
        path, _, want = line.partition("\t")
        ni = lib.ntfs_pathname_to_inode(vol, None, ("/" + path).encode())
        if mode == "absent":
            if ni:
                print("found " + path)
                failed += 1
                lib.ntfs_inode_close(ni)
            continue
        if not ni:
            print("missing " + path)
            failed += 1
            continue
        if want and want != "-":
            data = read(ni)
            if data is None or hashlib.sha256(data).hexdigest() != want:
                print("differs " + path)
                failed += 1
        lib.ntfs_inode_close(ni)
    lib.ntfs_umount(vol, 0)
    sys.exit(1 if failed else 0)


main()
