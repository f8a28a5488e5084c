#!/usr/bin/env bash
# ntfs-data: 16 MiB NTFS volume (no partition table, 4 KiB clusters) with the
# awkward $DATA cases: initialized.bin (data size 100000, initialized size
# 10000, its clusters beyond that holding old random bytes), sparse.bin
# (sparse, 1 MiB with three pieces of data between holes), truncated.bin
# (sparse by ntfstruncate, data size 200000, initialized size 10000),
# split.bin (1 MB in 245 one-cluster runs, its $DATA in the base record and
# an extension record), streams.txt (40 named streams: a non-resident
# $ATTRIBUTE_LIST of 2048 bytes over extension records); NAME.files lists them
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 16 * 1024 * 1024 )) DATA
{
  # The clusters after initialized.bin's first ones held another file's
  # random bytes, which ntfsfallocate takes without clearing.
  echo "file initialized.bin 10000 random initialized"
  echo "file old.bin 100000 random old"
  echo "rm old.bin"
  echo "fallocate initialized.bin 100000"
  echo "sparse sparse.bin 1048576 0:5000:text:sparse1 300000:70000:random:sparse2 1040000:8576:text:sparse3"
  echo "file truncated.bin 10000 random truncated"
  echo "truncate truncated.bin 200000"
  echo "fragment split.bin 1000000 numbered split 4096"
  echo "file streams.txt 100 text streams"
  for i in $(seq 1 40); do
    printf 'stream streams.txt stream%02d %d text stream%d\n' "$i" $(( i * 7 )) "$i"
  done
} | ntfs_build "$1"
