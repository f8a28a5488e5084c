#!/usr/bin/env python3
# ntfs-tree.py VOLUME mkdir|rm PATH...: makes folders (parents first) or
# removes files in an NTFS volume file through libntfs-3g, the library of the
# ntfs-3g tools, since none of those tools does either without mounting.
# Paths are relative to the root folder, e.g. DOCS/Reports.
import ctypes
import ctypes.util
import sys
from ctypes import POINTER, byref, c_char_p, c_int, c_uint, c_uint8, c_uint16, c_uint32, c_void_p

S_IFDIR = 0o040000

lib = ctypes.CDLL(ctypes.util.find_library("ntfs-3g") or "libntfs-3g.so.89")
lib.ntfs_mount.restype = c_void_p
lib.ntfs_mount.argtypes = [c_char_p, c_uint]
lib.ntfs_umount.restype = c_int
lib.ntfs_umount.argtypes = [c_void_p, c_int]
lib.ntfs_pathname_to_inode.restype = c_void_p
lib.ntfs_pathname_to_inode.argtypes = [c_void_p, c_void_p, c_char_p]
lib.ntfs_mbstoucs.restype = c_int
lib.ntfs_mbstoucs.argtypes = [c_char_p, POINTER(POINTER(c_uint16))]
lib.ntfs_create.restype = c_void_p
lib.ntfs_create.argtypes = [c_void_p, c_uint32, POINTER(c_uint16), c_uint8, c_uint]
lib.ntfs_delete.restype = c_int
lib.ntfs_delete.argtypes = [c_void_p, c_char_p, c_void_p, c_void_p, POINTER(c_uint16), c_uint8]
lib.ntfs_inode_close.restype = c_int
lib.ntfs_inode_close.argtypes = [c_void_p]


def run(vol, action, path):
    parent, _, name = path.rpartition("/")
    folder = lib.ntfs_pathname_to_inode(vol, None, ("/" + parent).encode())
    if not folder:
        return "no folder /" + parent
    unicode = POINTER(c_uint16)()
    length = lib.ntfs_mbstoucs(name.encode(), byref(unicode))
    if length <= 0:
        lib.ntfs_inode_close(folder)
        return "bad name " + path
    if action == "mkdir":
        made = lib.ntfs_create(folder, 0, unicode, length, S_IFDIR)
        if made:
            lib.ntfs_inode_close(made)
        lib.ntfs_inode_close(folder)
        return None if made else "cannot create " + path
    target = lib.ntfs_pathname_to_inode(vol, None, ("/" + path).encode())
    if not target:
        lib.ntfs_inode_close(folder)
        return "no file /" + path
    # ntfs_delete closes both inodes.
    if lib.ntfs_delete(vol, ("/" + path).encode(), target, folder, unicode, length):
        return "cannot remove " + path
    return None


if len(sys.argv) < 4 or sys.argv[2] not in ("mkdir", "rm"):
    sys.exit("usage: ntfs-tree.py VOLUME mkdir|rm PATH...")
vol = lib.ntfs_mount(sys.argv[1].encode(), 0)
if not vol:
    sys.exit("cannot open " + sys.argv[1])
failed = None
for path in sys.argv[3:]:
    failed = run(vol, sys.argv[2], path)
    if failed:
        break
if lib.ntfs_umount(vol, 0) and not failed:
    failed = "cannot close " + sys.argv[1]
if failed:
    sys.exit(failed)
