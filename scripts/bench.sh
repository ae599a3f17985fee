#!/usr/bin/env bash
# Runs every benchmark binary built under bench/.
set -euo pipefail
dir=$1
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] && { echo "== $(basename "$b")"; "$b"; }
done
# The workspace with a 3-hour transcript in the browser (figures printed, nothing asserted).
echo "== workspace_long"
bash "$(dirname "$0")/../bench/workspace_long.sh" "$dir/brisklet"
