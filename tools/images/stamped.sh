#!/usr/bin/env bash
# stamped.sh OUT [SECTORS [SECTOR_SIZE]]
# Makes an image whose every sector begins with its own number: bytes 0-7
# hold the sector number (64-bit little-endian), byte i >= 8 is
# (number + i) mod 256, so any misplaced byte shows. 2048 sectors of 512
# bytes unless given.
set -euo pipefail
out=${1:?usage: stamped.sh OUT [SECTORS [SECTOR_SIZE]]}
sectors=${2:-2048}
size=${3:-512}
mkdir -p "$(dirname "$out")"
python3 - "$out" "$sectors" "$size" <<'PY'
import sys
out, sectors, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
tails = [bytes((b + i) & 0xFF for i in range(8, size)) for b in range(256)]
with open(out, "wb") as f:
    chunk = []
    for n in range(sectors):
        chunk.append(n.to_bytes(8, "little") + tails[n & 0xFF])
        if len(chunk) == 4096:
            f.write(b"".join(chunk)); chunk = []
    f.write(b"".join(chunk))
PY
