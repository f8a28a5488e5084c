#!/usr/bin/env bash
# fat-lost: 8 MiB FAT16 volume (no partition table, 1 KiB clusters) with lost folders and a long chain: RUNS/MANY.BIN, written into the holes left by deleting every other of 300 one-cluster files PADS/P001.BIN ... (so that its chain has more than 100 runs), and the folder LOST with the fragmented INSIDE.BIN (in holes, then after MANY.BIN); the root entries of PADS and LOST, its last two, were then wiped: their clusters stay allocated but nothing leads to them; NAME.files lists LOST/INSIDE.BIN: cluster, size, SHA-256
set -euo pipefail
. "$(dirname "$0")/lib.sh"
out=$1
blank "$out" $(( 8 * 1024 * 1024 ))
mkfs.fat -F 16 -s 2 -n LOSTFOUND --invariant -i 10571057 "$out" >/dev/null
mmd -i "$out" ::/RUNS ::/PADS
pads=()
for i in $(seq -f %03g 1 300); do
  content "p$i.bin" 1000 "pad$i"
  pads+=("p$i.bin")
done
mcopy -i "$out" "${pads[@]}" ::/PADS/
mdel -i "$out" $(for i in $(seq 2 2 300); do printf '::/PADS/P%03d.BIN ' "$i"; done)
content many.bin $(( 170 * 1024 - 300 )) many
mcopy -i "$out" many.bin ::/RUNS/MANY.BIN
mdel -i "$out" ::/PADS/P001.BIN ::/PADS/P003.BIN ::/PADS/P005.BIN
mmd -i "$out" ::/LOST
content inside.bin $(( 5 * 1024 + 100 )) inside
mcopy -i "$out" inside.bin ::/LOST/INSIDE.BIN
runs() { mshowfat -i "$out" "$1" | tr ' ' '\n' | grep -c '^<'; }
[ "$(runs ::/RUNS/MANY.BIN)" -gt 100 ] && [ "$(runs ::/LOST/INSIDE.BIN)" -ge 3 ] || {
  echo "unexpected chains: $(mshowfat -i "$out" ::/RUNS/MANY.BIN ::/LOST/INSIDE.BIN)" >&2
  exit 1
}
start=$(mshowfat -i "$out" ::/LOST/INSIDE.BIN | grep -o '<[0-9]*' | head -1 | tr -d '<')
# PADS and LOST are the root folder's last entries: wiped, the first of
# them is the end mark.
root=$(( $(le_number 14 2 "$out") + 2 * $(le_number 22 2 "$out") ))
for name in 'PADS       ' 'LOST       '; do
  entry=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d.find(sys.argv[2].encode() + b"\x10"))' \
    <(dd if="$out" bs=512 skip="$root" count=32 status=none) "$name")
  [ "$entry" -ge 0 ] && [ $(( entry % 32 )) = 0 ]
  dd if=/dev/zero of="$out" bs=1 seek=$(( root * 512 + entry )) count=32 conv=notrunc status=none
done
[ "$(mdir -b -i "$out" ::/ | tr -d '\n')" = "::/RUNS/" ]
echo "LOST/INSIDE.BIN $start $(stat -c %s inside.bin) $(sha256sum inside.bin | cut -d' ' -f1)" >"${out%.img}.files"
