#!/usr/bin/env bash
# The workspace at three hours in Chromium (bench/workspace_long.mjs), against the given binary.
# Usage: bash bench/workspace_long.sh build/brisklet
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bin=$(realpath "${1:?usage: workspace_long.sh path/to/brisklet}")
if [ ! -d "$root/frontend/node_modules/playwright-core" ] || ! command -v chromium >/dev/null; then
  echo "workspace_long: skipped (playwright-core or chromium missing)"
  exit 0
fi
work=$(mktemp -d /tmp/brisklet-bench-ws.XXXXXX)
trap 'rm -rf "$work"' EXIT
export BENCH_SHOT_DIR=/tmp
mkdir -p "$work/media" "$work/out"
# Three hours of a tiny picture at one frame per second: quick to make, real to probe and seek.
ffmpeg -v error -y -f lavfi -i "color=c=teal:size=96x54:rate=1" -f lavfi -i "anullsrc=r=16000:cl=mono" \
  -t 10800 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -b:a 16k "$work/media/three hours.mp4"
E2E_WORK="$work" E2E_OUTPUT="$work/out" BRISKLET_BIN="$bin" E2E_ROOT="$root" node "$here/workspace_long.mjs"
