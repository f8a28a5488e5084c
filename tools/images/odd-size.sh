#!/usr/bin/env bash
# odd-size.sh OUT
# A stamped image of 20000 sectors (not a multiple of a 63-sector track)
# followed by a 100-byte partial sector, which a drive does not count.
set -euo pipefail
out=${1:?usage: odd-size.sh OUT}
here=$(cd "$(dirname "$0")" && pwd)
"$here/stamped.sh" "$out" 20000
head -c 100 /dev/zero | tr '\0' '\377' >> "$out"
