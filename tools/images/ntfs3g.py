"""libntfs-3g, the library of the ntfs-3g tools, through ctypes, for the
scripts that build NTFS volume files without mounting them (ntfs-tree.py and
the read benchmarks' volume maker): the functions they call, and a volume
opened for writing with the lookups and the file creation they share.
Failures raise OSError."""
import ctypes
import ctypes.util
from ctypes import POINTER, byref, c_char_p, c_int, c_int64, c_uint, c_uint8, c_uint16, c_uint32, c_uint64, c_void_p

S_IFDIR = 0o040000
S_IFREG = 0o100000
AT_DATA = 0x80
FILE_ATTR_DIRECTORY = 0x0010
FILE_ATTR_COMPRESSED = 0x0800
UNNAMED = (c_uint16 * 1)(0)

lib = ctypes.CDLL(ctypes.util.find_library("ntfs-3g") or "libntfs-3g.so.89", use_errno=True)
for name, res, args in [
    ("ntfs_mount", c_void_p, [c_char_p, c_uint]),
    ("ntfs_umount", c_int, [c_void_p, c_int]),
    ("ntfs_pathname_to_inode", c_void_p, [c_void_p, c_void_p, c_char_p]),
    ("ntfs_mbstoucs", c_int, [c_char_p, POINTER(POINTER(c_uint16))]),
    ("ntfs_create", c_void_p, [c_void_p, c_uint32, POINTER(c_uint16), c_uint8, c_uint]),
    ("ntfs_delete", c_int, [c_void_p, c_char_p, c_void_p, c_void_p, POINTER(c_uint16), c_uint8]),
    ("ntfs_link", c_int, [c_void_p, c_void_p, POINTER(c_uint16), c_uint8]),
    ("ntfs_inode_close", c_int, [c_void_p]),
    ("ntfs_attr_open", c_void_p, [c_void_p, c_uint32, POINTER(c_uint16), c_uint32]),
    ("ntfs_attr_close", None, [c_void_p]),
    ("ntfs_attr_pwrite", c_int64, [c_void_p, c_int64, c_int64, c_char_p]),
    ("ntfs_attr_truncate", c_int, [c_void_p, c_int64]),
    ("ntfs_attr_add", c_int, [c_void_p, c_uint32, POINTER(c_uint16), c_uint8, c_char_p, c_int64]),
    ("ntfs_set_ntfs_dos_name", c_int, [c_void_p, c_void_p, c_char_p, ctypes.c_size_t, c_int]),
    ("ntfs_set_ntfs_attrib", c_int, [c_void_p, c_char_p, ctypes.c_size_t, c_int]),
]:
    getattr(lib, name).restype = res
    getattr(lib, name).argtypes = args


class Volume:
    """An NTFS volume file mounted for writing. Paths are relative to the
    root folder, e.g. DOCS/Reports."""

    def __init__(self, path):
        self.path = path
        self.handle = None
        self.mount()

    def mount(self):
        self.handle = lib.ntfs_mount(self.path.encode(), 0)
        if not self.handle:
            raise OSError("cannot open " + self.path)

    def umount(self):
        if lib.ntfs_umount(self.handle, 0):
            raise OSError("cannot close " + self.path)
        self.handle = None

    def inode(self, path):
        ni = lib.ntfs_pathname_to_inode(self.handle, None, ("/" + path).encode())
        if not ni:
            raise OSError("no file /" + path)
        return ni

    @staticmethod
    def record(ni):
        return ctypes.cast(ni, POINTER(c_uint64))[0]  # ntfs_inode starts with mft_no

    @staticmethod
    def unicode(name):
        out = POINTER(c_uint16)()
        length = lib.ntfs_mbstoucs(name.encode(), byref(out))
        if length <= 0 or length > 255:
            raise OSError("bad name " + name)
        return out, length

    def create(self, path, mode):
        parent, _, name = path.rpartition("/")
        folder = self.inode(parent)
        unicode, length = self.unicode(name)
        made = lib.ntfs_create(folder, 0, unicode, length, mode)
        lib.ntfs_inode_close(folder)
        if not made:
            raise OSError("cannot create " + path)
        return made

    def close(self, ni):
        if lib.ntfs_inode_close(ni):
            raise OSError("cannot close an inode")
