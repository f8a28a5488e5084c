#!/usr/bin/env python3
# volume-state.py VOLUME dirty|unreplayed-log: puts a bare NTFS volume file
# (its $MFT starting contiguously, as mkntfs makes it) into the state
# Windows leaves it in after a crash, for the tests of the write engine:
#   dirty            the $VOLUME_INFORMATION flags of record 3 (and its
#                    $MFTMirr copy) get the dirty bit 0x0001
#   unreplayed-log   $LogFile's two restart pages say a client still has
#                    changes in the log (in-use list 0, not clean)
import struct
import sys


def fixup(record, restore):
    usa, count = struct.unpack_from("<HH", record, 4)
    usn = record[usa:usa + 2]
    for k in range(1, count):
        end = k * 512 - 2
        if restore:
            record[end:end + 2] = record[usa + 2 * k:usa + 2 * k + 2]
        else:
            record[usa + 2 * k:usa + 2 * k + 2] = record[end:end + 2]
            record[end:end + 2] = usn


def attributes(record):
    at = struct.unpack_from("<H", record, 0x14)[0]
    while struct.unpack_from("<I", record, at)[0] != 0xFFFFFFFF:
        length = struct.unpack_from("<I", record, at + 4)[0]
        yield at, struct.unpack_from("<I", record, at)[0]
        at += length


def main():
    path, state = sys.argv[1], sys.argv[2]
    with open(path, "r+b") as f:
        image = bytearray(f.read())
        bps = struct.unpack_from("<H", image, 0x0B)[0]
        cluster = bps * image[0x0D]
        per = struct.unpack_from("<b", image, 0x40)[0]
        rsize = 2 ** -per if per < 0 else per * cluster
        mft, mirr = struct.unpack_from("<QQ", image, 0x30)

        def record(lcn, n):
            at = lcn * cluster + n * rsize
            r = bytearray(image[at:at + rsize])
            fixup(r, True)
            return at, r

        if state == "dirty":
            for lcn in (mft, mirr):
                at, r = record(lcn, 3)
                for a, t in attributes(r):
                    if t == 0x70:
                        value = a + struct.unpack_from("<H", r, a + 0x14)[0]
                        flags = struct.unpack_from("<H", r, value + 0x0A)[0]
                        struct.pack_into("<H", r, value + 0x0A, flags | 1)
                fixup(r, False)
                image[at:at + rsize] = r
        elif state == "unreplayed-log":
            _, r = record(mft, 2)
            for a, t in attributes(r):
                if t == 0x80:
                    pairs = a + struct.unpack_from("<H", r, a + 0x20)[0]
                    header = r[pairs]
                    ls, os_ = header & 15, header >> 4
                    lcn = int.from_bytes(r[pairs + 1 + ls:pairs + 1 + ls + os_], "little", signed=True)
            for n in range(2):
                page = bytearray(b"\0" * 4096)
                page[0:4] = b"RSTR"
                struct.pack_into("<HH", page, 4, 0x1E, 4096 // 512 + 1)
                struct.pack_into("<IIHhh", page, 0x10, 4096, 4096, 0x30, 1, 1)
                # The restart area: current LSN, one client, none free, the
                # client in use, not clean; its client record names NTFS.
                struct.pack_into("<QHHHHIHHqIHHI", page, 0x30, 0x1000 + n, 1, 0xFFFF, 0, 0, 44, 0xD0, 0x30,
                                 4 * 1024 * 1024, 0, 0x30, 0x40, 1)
                struct.pack_into("<QQHHH", page, 0x60, 0x1000, 0x1000, 0xFFFF, 0xFFFF, 1)
                struct.pack_into("<I", page, 0x60 + 0x20, 8)
                page[0x60 + 0x24:0x60 + 0x2C] = "NTFS".encode("utf-16-le")
                struct.pack_into("<H", page, 0x1E, 1)
                fixup(page, False)
                at = lcn * cluster + n * 4096
                image[at:at + 4096] = page
        else:
            sys.exit("unknown state " + state)
        f.seek(0)
        f.write(image)


main()
