#!/usr/bin/env python3
"""Damages an NTFS volume file in place, one named way, for the tests of the
engine on hostile volumes. Records are changed with their update sequence
kept sound (unless the damage is the update sequence), so that only the
damage named is wrong. Bare volumes only (the boot sector at byte 0);
records must lie in the first extent of $MFT's $DATA.

  mft-damage.py datasize IMAGE RECORD BYTES
      the data size (and initialized size) of RECORD's unnamed $DATA
      becomes BYTES
  mft-damage.py startvcn IMAGE RECORD VCN
      the start VCN of RECORD's unnamed $DATA (its first extent) becomes VCN
  mft-damage.py torn IMAGE RECORD|mirror
      the last word of the record's second sector (record 0 of $MFTMirr for
      "mirror") no longer carries the update sequence number
  mft-damage.py list-entry IMAGE RECORD INDEX LENGTH
      entry INDEX (from 0) of RECORD's resident $ATTRIBUTE_LIST says it is
      LENGTH bytes long
  mft-damage.py empty-extent IMAGE RECORD [HOLDER]
      RECORD's unnamed $DATA, in two extents or more named by a non-resident
      $ATTRIBUTE_LIST, gets one more extent that holds no runs, listed just
      before its last extent: its start VCN that of the last extent, its
      last VCN one less; in record HOLDER, or else in the last extent's
  mft-damage.py lznt1 IMAGE RECORD CHUNK first|before|end
      damages chunk CHUNK of the first compressed unit of RECORD's unnamed
      $DATA: its first token becomes a back-reference (to nothing, at the
      chunk's first byte); or its first back-reference that can reach
      before the chunk's start is made to; or its header becomes 0, which
      ends the unit's data. Prints the byte of the file at which the damage
      takes effect (the bytes before it are sound)
"""
import struct
import sys

AT_LIST, AT_DATA, END = 0x20, 0x80, 0xFFFFFFFF


class Volume:
    def __init__(self, path):
        self.f = open(path, 'r+b')
        boot = self.read(0, 512)
        bps, spc = struct.unpack_from('<HB', boot, 0x0B)
        self.cluster = bps * (1 << (256 - spc) if spc > 0x80 else spc)
        self.mft_lcn, self.mirr_lcn = struct.unpack_from('<QQ', boot, 0x30)
        c = struct.unpack_from('<b', boot, 0x40)[0]
        self.record_size = c * self.cluster if c > 0 else 1 << -c

    def mft_runs(self):
        """The runs of the first extent of $MFT's $DATA, from record 0."""
        record0 = unfix(self.read(self.mft_lcn * self.cluster, self.record_size))
        return runs(record0, unnamed_data(record0).at)

    def read(self, at, n):
        self.f.seek(at)
        return bytearray(self.f.read(n))

    def write(self, at, data):
        self.f.seek(at)
        self.f.write(data)

    def where(self, run_list, offset):
        """The byte of the volume at `offset` of data mapped by `run_list`."""
        vcn = offset // self.cluster
        for lcn, length in run_list:
            if vcn < length:
                if lcn is None:
                    raise SystemExit('offset %d lies in a hole' % offset)
                return (lcn + vcn) * self.cluster + offset % self.cluster
            vcn -= length
        raise SystemExit('offset %d lies past the runs' % offset)

    def data_read(self, run_list, offset, n):
        """n bytes at `offset` of the data that `run_list` maps."""
        out = bytearray()
        while len(out) < n:
            at = offset + len(out)
            piece = min(n - len(out), self.cluster - at % self.cluster)
            out += self.read(self.where(run_list, at), piece)
        return out

    def data_write(self, run_list, offset, data):
        done = 0
        while done < len(data):
            at = offset + done
            piece = min(len(data) - done, self.cluster - at % self.cluster)
            self.write(self.where(run_list, at), data[done:done + piece])
            done += piece

    def record_at(self, number):
        if number == 'mirror':
            return [(self.mirr_lcn, 1 + self.record_size // self.cluster)], 0
        return self.mft_runs(), int(number) * self.record_size

    def record(self, number):
        run_list, offset = self.record_at(number)
        return unfix(self.data_read(run_list, offset, self.record_size))

    def put_record(self, number, rec):
        run_list, offset = self.record_at(number)
        self.data_write(run_list, offset, fix(rec))


def unfix(rec):
    usa, count = struct.unpack_from('<HH', rec, 4)
    for k in range(1, count):
        if rec[k * 512 - 2:k * 512] != rec[usa:usa + 2]:
            raise SystemExit('a torn record')
        rec[k * 512 - 2:k * 512] = rec[usa + 2 * k:usa + 2 * k + 2]
    return rec


def fix(rec):
    usa, count = struct.unpack_from('<HH', rec, 4)
    for k in range(1, count):
        rec[usa + 2 * k:usa + 2 * k + 2] = rec[k * 512 - 2:k * 512]
        rec[k * 512 - 2:k * 512] = rec[usa:usa + 2]
    return rec


class Attr:
    def __init__(self, rec, at):
        self.at = at
        self.type, self.length, self.nonresident, name_length, name_offset = struct.unpack_from('<IIBBH', rec, at)
        self.name = rec[at + name_offset:at + name_offset + 2 * name_length]
        if self.nonresident:
            self.start_vcn, self.last_vcn = struct.unpack_from('<qq', rec, at + 0x10)
        else:
            length, offset = struct.unpack_from('<IH', rec, at + 0x10)
            self.value = (at + offset, length)


def attributes(rec):
    at = struct.unpack_from('<H', rec, 0x14)[0]
    out = []
    while struct.unpack_from('<I', rec, at)[0] != END:
        out.append(Attr(rec, at))
        at += out[-1].length
    return out


def runs(rec, at):
    """The runs of the non-resident attribute record at `at`: (LCN, length),
    LCN None for a hole."""
    pos = at + struct.unpack_from('<H', rec, at + 0x20)[0]
    lcn, out = 0, []
    while rec[pos]:
        ls, os_ = rec[pos] & 15, rec[pos] >> 4
        length = int.from_bytes(rec[pos + 1:pos + 1 + ls], 'little')
        if os_:
            lcn += int.from_bytes(rec[pos + 1 + ls:pos + 1 + ls + os_], 'little', signed=True)
        out.append((lcn if os_ else None, length))
        pos += 1 + ls + os_
    return out


def mapped_at(run_list, vcn):
    for lcn, length in run_list:
        if vcn < length:
            return lcn is not None
        vcn -= length
    return False


def unnamed_data(rec):
    found = [a for a in attributes(rec) if a.type == AT_DATA and not a.name]
    if not found:
        raise SystemExit('no unnamed $DATA')
    return found[0]


def datasize(vol, number, size):
    rec = vol.record(number)
    a = unnamed_data(rec)
    struct.pack_into('<QQ', rec, a.at + 0x30, int(size), int(size))
    vol.put_record(number, rec)


def startvcn(vol, number, vcn):
    rec = vol.record(number)
    struct.pack_into('<q', rec, unnamed_data(rec).at + 0x10, int(vcn))
    vol.put_record(number, rec)


def torn(vol, number):
    run_list, offset = vol.record_at(number)
    at = vol.where(run_list, offset + 1022)
    word = vol.read(at, 2)
    vol.write(at, bytes([word[0] ^ 0xFF, word[1]]))


def list_entry(vol, number, index, length):
    rec = vol.record(number)
    lists = [a for a in attributes(rec) if a.type == AT_LIST and not a.nonresident]
    if not lists:
        raise SystemExit('no resident $ATTRIBUTE_LIST')
    at = lists[0].value[0]
    for _ in range(int(index)):
        at += struct.unpack_from('<H', rec, at + 4)[0]
    struct.pack_into('<H', rec, at + 4, int(length))
    vol.put_record(number, rec)


def empty_extent(vol, number, holder=None):
    base = vol.record(number)
    lists = [a for a in attributes(base) if a.type == AT_LIST and a.nonresident]
    if not lists:
        raise SystemExit('no non-resident $ATTRIBUTE_LIST')
    lst = lists[0]
    list_runs = runs(base, lst.at)
    size = struct.unpack_from('<Q', base, lst.at + 0x30)[0]
    entries = vol.data_read(list_runs, 0, size)
    # The list entry of the last extent of the unnamed $DATA.
    at, last = 0, None
    while at < size:
        kind, length, name_length = struct.unpack_from('<IHB', entries, at)
        vcn, ref = struct.unpack_from('<QQ', entries, at + 8)
        if kind == AT_DATA and name_length == 0 and vcn > 0:
            last = (at, vcn, ref)
        at += length
    if not last:
        raise SystemExit('the unnamed $DATA has one extent')
    entry_at, vcn, ref = last
    # The empty extent, a non-resident header without runs, where it sorts
    # in its record: in the last extent's record unless another is named.
    holder = int(holder) if holder is not None else ref & 0xFFFFFFFFFFFF
    rec = vol.record(holder)
    ref = struct.unpack_from('<H', rec, 0x10)[0] << 48 | holder
    used, allocated = struct.unpack_from('<II', rec, 0x18)
    if allocated - used < 72:
        raise SystemExit('no room in record %d' % holder)
    after = [a.at for a in attributes(rec)
             if a.type > AT_DATA or (a.type == AT_DATA and not a.name and a.nonresident and a.start_vcn >= vcn)]
    place = after[0] if after else used - 8
    new_id = struct.unpack_from('<H', rec, 0x28)[0]
    struct.pack_into('<H', rec, 0x28, new_id + 1)
    empty = bytearray(72)
    struct.pack_into('<IIBBHHH', empty, 0, AT_DATA, 72, 1, 0, 0x40, 0, new_id)
    struct.pack_into('<qqH', empty, 0x10, vcn, vcn - 1, 0x40)
    rec[place:place] = empty
    del rec[allocated:]
    struct.pack_into('<I', rec, 0x18, used + 72)
    vol.put_record(holder, rec)
    # Its list entry, before the last extent's.
    entry = bytearray(32)
    struct.pack_into('<IHBBQQH', entry, 0, AT_DATA, 32, 0, 0x1A, vcn, ref, new_id)
    entries[entry_at:entry_at] = entry
    size += 32
    if size > sum(length for _, length in list_runs) * vol.cluster:
        raise SystemExit('no room in the $ATTRIBUTE_LIST')
    vol.data_write(list_runs, 0, entries)
    struct.pack_into('<QQ', base, lst.at + 0x30, size, size)
    vol.put_record(number, base)


def lznt1(vol, number, chunk, how):
    rec = vol.record(number)
    data_runs = runs(rec, unnamed_data(rec).at)
    # The first unit of 16 clusters that holds data in some of them only.
    offset, clusters = 0, sum(length for _, length in data_runs)
    while not 0 < sum(mapped_at(data_runs, offset // vol.cluster + k) for k in range(16)) < 16:
        offset += 16 * vol.cluster
        if offset // vol.cluster >= clusters:
            raise SystemExit('no compressed unit')
    at = offset
    for _ in range(int(chunk)):
        header = struct.unpack_from('<H', vol.data_read(data_runs, at, 2))[0]
        at += 2 + ((header & 0xFFF) + 1 if header & 0x8000 else 4096)
    header = struct.unpack_from('<H', vol.data_read(data_runs, at, 2))[0]
    if not header & 0x8000:
        raise SystemExit('chunk %s is stored plainly' % chunk)
    chunk_start = offset + int(chunk) * 4096
    if how == 'end':
        vol.data_write(data_runs, at, bytes(2))
        print(chunk_start)
        return
    end = 2 + (header & 0xFFF) + 1
    body = vol.data_read(data_runs, at, end)
    if how == 'first':
        body[2] |= 1
        vol.data_write(data_runs, at, body)
        print(chunk_start)
        return
    src, pos = 2, 0
    while src < end:
        flags = body[src]
        src += 1
        for bit in range(8):
            if src >= end:
                break
            if not flags >> bit & 1:
                src += 1
                pos += 1
                continue
            # The offset bits of a token at this position.
            length_bits, p = 12, pos - 1
            while pos > 0 and p >= 0x10:
                length_bits -= 1
                p >>= 1
            token = struct.unpack_from('<H', body, src)[0]
            if 1 << (16 - length_bits) > pos:
                struct.pack_into('<H', body, src, token | (0xFFFF << length_bits) & 0xFFFF)
                vol.data_write(data_runs, at, body)
                print(chunk_start + pos)
                return
            pos += (token & (1 << length_bits) - 1) + 3
            src += 2
    raise SystemExit('no back-reference to damage in chunk %s' % chunk)


def main():
    commands = {'datasize': (datasize, 2, 2), 'startvcn': (startvcn, 2, 2), 'torn': (torn, 1, 1), 'list-entry': (list_entry, 3, 3),
                'empty-extent': (empty_extent, 1, 2), 'lznt1': (lznt1, 3, 3)}
    if len(sys.argv) < 3 or sys.argv[1] not in commands or not (
            commands[sys.argv[1]][1] <= len(sys.argv) - 3 <= commands[sys.argv[1]][2]):
        sys.exit(__doc__)
    action = commands[sys.argv[1]][0]
    vol = Volume(sys.argv[2])
    action(vol, *sys.argv[3:])
    vol.f.close()


main()
