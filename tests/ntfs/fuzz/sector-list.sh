# Sourced by the seed scripts of the NTFS fuzz targets that take a volume.
# sector_list IMAGE OUT RECORD...: writes the image's sectors that are not
# zero, less those in the clusters of the data of the given MFT records, to
# OUT in the targets' input form: a 2-byte little-endian sector number, then
# the sector's 512 bytes.
sector_list() {
  python3 - "$@" <<'PY'
import subprocess, sys
image, out, records = sys.argv[1], sys.argv[2], sys.argv[3:]
data = open(image, 'rb').read()
skip = set()
for record in records:
    for line in subprocess.run(['istat', image, record], capture_output=True, text=True).stdout.splitlines():
        if line.split() and all(p.isdigit() for p in line.split()):
            skip.update(int(p) for p in line.split())
cluster = int(subprocess.run(['fsstat', image], capture_output=True, text=True).stdout.split('Cluster Size: ')[1].split()[0])
with open(out, 'wb') as f:
    for s in range(len(data) // 512):
        sector = data[s * 512:(s + 1) * 512]
        if any(sector) and (s * 512 // cluster) not in skip:
            f.write(s.to_bytes(2, 'little') + sector)
PY
}
