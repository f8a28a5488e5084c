#!/usr/bin/env python3
"""A folder index ($I30) read straight from an NTFS volume, without the
engine: the values of $INDEX_ROOT and $INDEX_ALLOCATION come from
sleuthkit's icat, the clusters of the allocation from istat.

  index-tree.py order IMAGE RECORD    the entries in index order (in-order
                                      walk): "RECORD<tab>NAME<tab>LOWER" per
                                      line, LOWER the name in lower case
  index-tree.py nodes IMAGE RECORD    the nodes: "VCN DEPTH ENTRIES CHILD..."
                                      per line (VCN -1 the root), with the
                                      names of the node as further lines
                                      "  ORDINAL<tab>NAME"
  index-tree.py check IMAGE RECORD    the faults of the tree, one a line,
                                      nothing when it is sound: entries out
                                      of collation order, blocks reached
                                      whose $I30 bitmap bit is clear or set
                                      bits of blocks not reached, non-root
                                      nodes without entries
  index-tree.py audit IMAGE RECORD    the lines of order, then those of
                                      check, each with "!" in front
  index-tree.py damage IMAGE RECORD VCN KIND [ARG]
                                      changes the INDX block at VCN in place:
      torn            the last word of its second sector no longer carries
                      the update sequence number
      child OLD NEW   every child pointer OLD of the block becomes NEW
      ownvcn NEW      the block names NEW as its own VCN
      namelen         the first entry's name length becomes 255

Bare volumes only (the boot sector at byte 0).
"""
import re
import struct
import subprocess
import sys


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def geometry(image):
    with open(image, 'rb') as f:
        boot = f.read(512)
    bps = struct.unpack_from('<H', boot, 11)[0]
    spc = boot[13]
    spc = 1 << (256 - spc) if spc > 0x80 else spc
    return bps * spc


def attributes(image, record):
    """(type, id) -> cluster list, for the $I30 index attributes (and the
    $BITMAP's key)."""
    found = {}
    current = None
    for line in run('istat', image, str(record)).decode('utf-8', 'replace').splitlines():
        m = re.match(r'Type: (\$\w+) \((\d+)-(\d+)\)\s+Name: (\S+)', line)
        if m:
            current = None
            if m.group(1) in ('$INDEX_ROOT', '$INDEX_ALLOCATION', '$BITMAP') and m.group(4) == '$I30':
                current = (m.group(1), int(m.group(2)), int(m.group(3)))
                found[current] = []
            continue
        if current and re.match(r'^[\d ]+$', line.strip() or 'x'):
            found[current].extend(int(c) for c in line.split())
    return found


class Index:
    def __init__(self, image, record):
        self.image = image
        self.record = record
        self.cluster = geometry(image)
        attrs = attributes(image, record)
        root = [k for k in attrs if k[0] == '$INDEX_ROOT']
        alloc = [k for k in attrs if k[0] == '$INDEX_ALLOCATION']
        self.root = run('icat', image, '%d-%d-%d' % (record, root[0][1], root[0][2]))
        self.alloc = run('icat', image, '%d-%d-%d' % (record, alloc[0][1], alloc[0][2])) if alloc else b''
        self.clusters = attrs[alloc[0]] if alloc else []
        bitmap = [k for k in attrs if k[0] == '$BITMAP']
        self.bitmap = run('icat', image, '%d-%d-%d' % (record, bitmap[0][1], bitmap[0][2])) if bitmap else b''
        self.block_size = struct.unpack_from('<I', self.root, 8)[0]
        self.unit = self.cluster if self.block_size >= self.cluster else 512

    def block_offset(self, vcn):
        return vcn * self.unit

    def block(self, vcn):
        at = self.block_offset(vcn)
        data = bytearray(self.alloc[at:at + self.block_size])
        if len(data) != self.block_size or data[:4] != b'INDX':
            raise SystemExit('no index block at VCN %d' % vcn)
        unfix(data)
        return data

    def entries(self, node, header):
        first, length = struct.unpack_from('<II', node, header)
        at, end = header + first, header + length
        while at < end:
            ref, size, key, flags = struct.unpack_from('<QHHI', node, at)
            child = struct.unpack_from('<q', node, at + size - 8)[0] if flags & 1 else None
            name = None
            if not flags & 2:
                n = node[at + 0x50]
                name = node[at + 0x52:at + 0x52 + 2 * n].decode('utf-16-le')
            yield at, ref & 0xFFFFFFFFFFFF, name, child
            if flags & 2:
                return
            at += size

    def walk(self, node, header, out, depth=0):
        for _, ref, name, child in self.entries(node, header):
            if child is not None:
                if depth > 32:
                    raise SystemExit('index deeper than 32 levels')
                self.walk(self.block(child), 0x18, out, depth + 1)
            if name is not None:
                out.append((ref, name))

    def nodes(self, node, header, vcn, depth, out):
        entries = list(self.entries(node, header))
        children = [c for _, _, _, c in entries if c is not None]
        out.append((vcn, depth, [(r, n) for _, r, n, _ in entries if n is not None], children))
        for c in children:
            self.nodes(self.block(c), 0x18, c, depth + 1, out)


def collation_key(name):
    # Upper case first, then the exact units: the order of a folder index
    # for the names of the tests (the volume's table agrees with Python's
    # upper case there).
    return (name.upper(), name)


def faults(index):
    out = []
    index.nodes(index.root, 0x10, -1, 0, out)
    problems = []
    reached = set()
    unit_blocks = index.block_size // index.unit if index.block_size >= index.unit else 1
    for vcn, depth, names, children in out:
        if vcn >= 0:
            reached.add(vcn // unit_blocks)
            if not names and not children:
                problems.append('empty node at VCN %d' % vcn)
    bits = {i for i in range(len(index.bitmap) * 8) if index.bitmap[i // 8] >> (i % 8) & 1}
    for b in sorted(reached - bits):
        problems.append('block %d reached but free in the bitmap' % b)
    for b in sorted(bits - reached):
        problems.append('block %d in use in the bitmap but not reached' % b)
    walked = []
    index.walk(index.root, 0x10, walked)
    for (_, a), (_, b) in zip(walked, walked[1:]):
        if collation_key(a) >= collation_key(b):
            problems.append('out of order: %s before %s' % (a, b))
    return problems


def unfix(data):
    usa, count = struct.unpack_from('<HH', data, 4)
    for i in range(1, count):
        end = i * 512 - 2
        if data[end:end + 2] != data[usa:usa + 2]:
            raise SystemExit('torn index block')
        data[end:end + 2] = data[usa + 2 * i:usa + 2 * i + 2]


def fix(data):
    usa, count = struct.unpack_from('<HH', data, 4)
    for i in range(1, count):
        end = i * 512 - 2
        data[usa + 2 * i:usa + 2 * i + 2] = data[end:end + 2]
        data[end:end + 2] = data[usa:usa + 2]


def write_block(index, vcn, data):
    """Writes the block's bytes where its clusters lie on the volume."""
    at = index.block_offset(vcn)
    with open(index.image, 'r+b') as f:
        for piece in range(0, len(data), 512):
            byte = at + piece
            lcn = index.clusters[byte // index.cluster]
            f.seek(lcn * index.cluster + byte % index.cluster)
            f.write(data[piece:piece + 512])


def main():
    verb, image, record = sys.argv[1], sys.argv[2], int(sys.argv[3])
    index = Index(image, record)
    if verb == 'order':
        out = []
        index.walk(index.root, 0x10, out)
        sys.stdout.write(''.join('%d\t%s\t%s\n' % (r, n, n.lower()) for r, n in out))
    elif verb == 'nodes':
        out = []
        index.nodes(index.root, 0x10, -1, 0, out)
        for vcn, depth, names, children in out:
            print(vcn, depth, len(names), *children)
            for i, (_, name) in enumerate(names):
                print('  %d\t%s' % (i, name))
    elif verb in ('check', 'audit'):
        if verb == 'audit':
            out = []
            index.walk(index.root, 0x10, out)
            sys.stdout.write(''.join('%d\t%s\t%s\n' % (r, n, n.lower()) for r, n in out))
        for problem in faults(index):
            print(('!' if verb == 'audit' else '') + problem)
    elif verb == 'damage':
        vcn, kind = int(sys.argv[4]), sys.argv[5]
        data = index.block(vcn)
        if kind == 'child':
            old, new = int(sys.argv[6]), int(sys.argv[7])
            for at, _, _, child in list(index.entries(data, 0x18)):
                if child == old:
                    size = struct.unpack_from('<H', data, at + 8)[0]
                    struct.pack_into('<q', data, at + size - 8, new)
        elif kind == 'ownvcn':
            struct.pack_into('<q', data, 0x10, int(sys.argv[6]))
        elif kind == 'namelen':
            first = struct.unpack_from('<I', data, 0x18)[0]
            data[0x18 + first + 0x50] = 255
        fix(data)
        if kind == 'torn':
            data[1022] ^= 0xFF
        write_block(index, vcn, data)
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main()
