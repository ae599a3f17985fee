#!/usr/bin/env bash
# Runs every benchmark binary built under bench/.
set -euo pipefail
dir=$1
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] && { echo "== $(basename "$b")"; "$b"; }
done
