#!/usr/bin/env python3
"""Moves the later part of $MFT's $DATA into an extension record.

  mft-extents.py VOLUME

The $DATA of $MFT (record 0) is cut after its first 32 records' clusters:
record 0 keeps that extent and gains a resident $ATTRIBUTE_LIST naming every
attribute, and the rest of the runs move to record 15 (a reserved record,
made an extension record of record 0), as a fragmented $MFT of a large
volume has it. Record 0 in $MFTMirr gets the same bytes. The volume must
have 1024-byte records and a $MFT of more than 32 records.
"""
import struct, sys

path = sys.argv[1]
f = open(path, 'r+b')
boot = f.read(512)
bps, spc = struct.unpack_from('<HB', boot, 0x0B)
cluster = bps * spc
mft_lcn, mirr_lcn = struct.unpack_from('<QQ', boot, 0x30)
RECORD, EXTENSION = 1024, 15
SPLIT = 32 * RECORD // cluster  # VCN: the extension record lies before it


def read(at, n):
    f.seek(at)
    return bytearray(f.read(n))


def unfix(rec):
    usa, count = struct.unpack_from('<HH', rec, 4)
    for k in range(1, count):
        rec[k * 512 - 2:k * 512] = rec[usa + 2 * k:usa + 2 * k + 2]
    return rec


def fix(rec):
    usa, count = struct.unpack_from('<HH', rec, 4)
    usn = (struct.unpack_from('<H', rec, usa)[0] + 1) & 0xFFFF or 1
    struct.pack_into('<H', rec, usa, usn)
    for k in range(1, count):
        rec[usa + 2 * k:usa + 2 * k + 2] = rec[k * 512 - 2:k * 512]
        struct.pack_into('<H', rec, k * 512 - 2, usn)
    return rec


def attrs(rec):
    at = struct.unpack_from('<H', rec, 0x14)[0]
    out = []
    while struct.unpack_from('<I', rec, at)[0] != 0xFFFFFFFF:
        length = struct.unpack_from('<I', rec, at + 4)[0]
        out.append(bytearray(rec[at:at + length]))
        at += length
    return out


def runs(attr):
    at = struct.unpack_from('<H', attr, 0x20)[0]
    lcn, out = 0, []
    while attr[at]:
        ls, os_ = attr[at] & 15, attr[at] >> 4
        length = int.from_bytes(attr[at + 1:at + 1 + ls], 'little')
        lcn += int.from_bytes(attr[at + 1 + ls:at + 1 + ls + os_], 'little', signed=True)
        out.append((lcn, length))
        at += 1 + ls + os_
    return out


def pairs(run_list):
    out, prev = bytearray(), 0
    for lcn, length in run_list:
        l = length.to_bytes(4, 'little').rstrip(b'\0') or b'\0'
        d = lcn - prev
        o = d.to_bytes(8, 'little', signed=True)
        n = 8
        while n > 1 and int.from_bytes(o[:n - 1], 'little', signed=True) == d:
            n -= 1
        out += bytes([len(l) | n << 4]) + l + o[:n]
        prev = lcn
    return out + b'\0'


def pad8(b):
    return b + bytes(-len(b) % 8)


def nonresident(header, start, last, run_list, attr_id):
    a = bytearray(header[:0x40])
    body = pad8(pairs(run_list))
    a += body
    struct.pack_into('<I', a, 4, len(a))
    struct.pack_into('<H', a, 0x0E, attr_id)
    struct.pack_into('<qq', a, 0x10, start, last)
    struct.pack_into('<H', a, 0x20, 0x40)
    return a


rec0 = unfix(read(mft_lcn * cluster, RECORD))
old = attrs(rec0)
data = next(a for a in old if struct.unpack_from('<I', a)[0] == 0x80)
extents, vcn = ([], []), 0
for lcn, length in runs(data):
    for v in range(length):
        extents[vcn >= SPLIT].append(lcn + v)
        vcn += 1
merge = lambda cl: [(c, 1) for c in cl]
def squash(cl):
    out = []
    for c in cl:
        if out and out[-1][0] + out[-1][1] == c:
            out[-1] = (out[-1][0], out[-1][1] + 1)
        else:
            out.append((c, 1))
    return out
next_id = struct.unpack_from('<H', rec0, 0x28)[0]
seq0 = struct.unpack_from('<H', rec0, 0x10)[0]
first = nonresident(data, 0, SPLIT - 1, squash(extents[0]), struct.unpack_from('<H', data, 0x0E)[0])
second = nonresident(data, SPLIT, vcn - 1, squash(extents[1]), 0)
struct.pack_into('<QQQ', second, 0x28, 0, 0, 0)  # sizes live in the first extent only

# The list: one 32-byte entry per attribute, in type order.
entries = []
for a in old:
    t, aid = struct.unpack_from('<I', a)[0], struct.unpack_from('<H', a, 0x0E)[0]
    entries.append((t, 0, 0, aid))
    if t == 0x80:
        entries.append((t, SPLIT, EXTENSION, 0))
entries.append((0x20, 0, 0, next_id))
entries.sort()
value = bytearray()
for t, start, rec, aid in entries:
    seq = struct.unpack_from('<H', read(mft_lcn * cluster + rec * RECORD, RECORD), 0x10)[0]
    value += struct.pack('<IHBBQQH', t, 32, 0, 0x1A, start, rec | seq << 48, aid) + bytes(6)
alist = bytearray(struct.pack('<IIBBHHHIHBB', 0x20, 0, 0, 0, 0, 0, next_id, len(value), 0x18, 0, 0))
alist = pad8(alist + value)
struct.pack_into('<I', alist, 4, len(alist))

new = []
for a in old:
    t = struct.unpack_from('<I', a)[0]
    if t == 0x80:
        new.append(alist)
        new.append(first)
    else:
        new.append(a)
new.sort(key=lambda a: struct.unpack_from('<I', a)[0])
first_at = struct.unpack_from('<H', rec0, 0x14)[0]
body = b''.join(new) + b'\xff\xff\xff\xff' + bytes(4)
assert first_at + len(body) <= RECORD, 'record 0 too full'
rec0[first_at:] = bytes(RECORD - first_at)
rec0[first_at:first_at + len(body)] = body
struct.pack_into('<I', rec0, 0x18, first_at + len(body))
struct.pack_into('<H', rec0, 0x28, next_id + 1)

ext = unfix(read(mft_lcn * cluster + EXTENSION * RECORD, RECORD))
seq15 = struct.unpack_from('<H', ext, 0x10)[0]
usa_count = RECORD // 512 + 1
ext[:] = bytes(RECORD)
ext[0:4] = b'FILE'
struct.pack_into('<HH', ext, 4, 0x30, usa_count)
struct.pack_into('<HHHH', ext, 0x10, seq15, 0, 0x38, 1)
struct.pack_into('<II', ext, 0x18, 0x38 + len(second) + 8, RECORD)
struct.pack_into('<QH', ext, 0x20, seq0 << 48, 1)
struct.pack_into('<I', ext, 0x2C, EXTENSION)
struct.pack_into('<H', ext, 0x30, 1)
ext[0x38:0x38 + len(second)] = second
struct.pack_into('<I', ext, 0x38 + len(second), 0xFFFFFFFF)

fix(rec0)
fix(ext)
for lcn in (mft_lcn, mirr_lcn):
    f.seek(lcn * cluster)
    f.write(rec0)
f.seek(mft_lcn * cluster + EXTENSION * RECORD)
f.write(ext)
f.close()
