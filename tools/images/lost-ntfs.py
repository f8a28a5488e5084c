#!/usr/bin/env python3
"""Places an NTFS volume in a disk image and makes it lost.

  lost-ntfs.py VOLUME DISK START FACTS

Copies VOLUME into DISK at sector START (512-byte sectors), then zeroes the
disk's partition table sector, the volume's boot sector and its backup (the
volume's last sector) and the first extent of its $MFT, so that only
$MFTMirr and the later extents of the MFT remain. FACTS gets what an
independent reader (sleuthkit's fsstat and istat on the intact volume) says
of it, one "key value" a line: start, cluster, record, index (sizes in
bytes), extents (the $MFT runs as FIRST-LAST clusters), survivors (the MFT
records left, as FIRST-LAST ranges) and minsize: the sectors up to the end
of the highest cluster any surviving record uses. Then what the intact
volume's folders list, a line an entry: "fls FOLDER RECORD SIZE TYPE NAME"
for each file and folder fls -r names (TYPE d or r; FOLDER the record of
the folder it is in; no named streams), and "ntfsls FOLDER RECORD SIZE
NAME" for each entry ntfsls -l lists in each of those folders and the root
(without "." and "..").
"""
import re, subprocess, sys

volume, disk, start, facts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
SECTOR = 512


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


fsstat = run('fsstat', volume)
cluster = int(re.search(r'Cluster Size: (\d+)', fsstat).group(1))
record = int(re.search(r'Size of MFT Entries: (\d+)', fsstat).group(1))
index = int(re.search(r'Size of Index Records: (\d+)', fsstat).group(1))


def clusters_of(number):
    """The clusters istat lists for a record's non-resident attributes."""
    out, listed = run('istat', volume, str(number)), []
    for line in out.splitlines():
        if re.fullmatch(r'(\d+ )*\d+ ?', line.strip() + ' ') and line.strip():
            listed += [int(x) for x in line.split()]
    return listed


def runs(clusters):
    out = []
    for c in clusters:
        if out and c == out[-1][1] + 1:
            out[-1][1] = c
        else:
            out.append([c, c])
    return out


mft = [r for r in runs([c for c in clusters_of(0) if c]) ]
# The $MFT's $DATA is the first non-resident list istat shows for record 0.
data = []
out = run('istat', volume, '0')
section = out.split('Type: $DATA', 1)[1].split('Type:', 1)[0]
for line in section.splitlines()[1:]:
    data += [int(x) for x in line.split()]
extents = runs([c for c in data if c])
first_extent = extents[0]
lost_records = (first_extent[1] + 1 - first_extent[0]) * cluster // record
in_use = sorted({int(m.group(1)) for m in re.finditer(r'^\S+ (?:\* )?(\d+)-', run('fls', '-r', '-p', volume), re.M)})
survivors = [0, 1, 2, 3] + [n for n in in_use if n >= lost_records]
highest = max(max([c for c in clusters_of(n)] or [0]) for n in survivors)

# What the folders list before anything is wiped.
listed, folders = [], {'': 5}
for line in run('fls', '-r', '-p', '-l', volume).splitlines():
    m = re.match(r'^(\S)/\S (\* )?(\d+)-\S+:\t([^\t]*)\t(?:[^\t]*\t){4}(\d+)\t', line)
    if not m or m.group(2) or ':' in m.group(4):
        continue
    path, number = m.group(4), int(m.group(3))
    if m.group(1) == 'd':
        folders[path] = number
    parent = folders[path.rsplit('/', 1)[0] if '/' in path else '']
    name = path.rsplit('/', 1)[-1]
    listed.append(f'fls {parent} {number} {m.group(5)} {m.group(1)} {name}')
for path, number in sorted(folders.items()):
    for line in run('ntfsls', '-l', '-i', '-a', '-s', '-p', '/' + path, volume).splitlines():
        m = re.match(r'^\s*(\d+)\s+(\d+) \S+\s+\d+ \S+ \d+ (.*)$', line)
        if m and m.group(3) not in ('.', '..'):
            listed.append(f'ntfsls {number} {m.group(1)} {m.group(2)} {m.group(3)}')

with open(volume, 'rb') as f:
    image = bytearray(f.read())
sectors = len(image) // SECTOR
zero = lambda at, n: image.__setitem__(slice(at, at + n), bytes(n))
zero(0, SECTOR)
zero((sectors - 1) * SECTOR, SECTOR)
zero(first_extent[0] * cluster, (first_extent[1] + 1 - first_extent[0]) * cluster)
with open(disk, 'r+b') as f:
    f.seek(0)
    f.write(bytes(SECTOR))
    f.seek(start * SECTOR)
    f.write(image)

with open(facts, 'w') as f:
    f.write(f'start {start}\ncluster {cluster}\nrecord {record}\nindex {index}\n')
    f.write('extents ' + ' '.join(f'{a}-{b}' for a, b in extents) + '\n')
    f.write(f'survivors 0-3 {lost_records}-{max(in_use)}\n')
    f.write(f'minsize {(highest + 1) * cluster // SECTOR}\n')
    f.write(''.join(line + '\n' for line in listed))
