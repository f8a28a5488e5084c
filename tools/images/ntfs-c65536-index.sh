#!/usr/bin/env bash
# ntfs-c65536-index: 16 MiB NTFS volume (no partition table) with 65536-byte
# clusters, so that its 4 KiB index blocks are numbered in 512-byte units (8
# VCNs a block): a folder Many of 300 files f000001.txt ... f000300.txt (an
# index of several INDX blocks under a root, the first and last listed in
# NAME.files) and a folder Few of two files, a.txt and B.txt
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ntfs_volume "$1" $(( 16 * 1024 * 1024 )) C65536IX -c 65536
{
  echo "mkdir Many Few"
  echo "files 300 20 Many"
  echo "file Few/a.txt 10 text a"
  echo "file Few/B.txt 10 text b"
} | ntfs_build "$1"
