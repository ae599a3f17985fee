#!/usr/bin/env bash
# Runs every benchmark binary built under bench/.
set -euo pipefail
dir=$1
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] && { echo "== $(basename "$b")"; "$b"; }
done
# Windowed transcription again with the real whisper-cli (built by make deps) and a small model
# with random weights generated here: 30 minutes of audio, three windows, best of four rounds.
if [ -x "$dir/whisper-cli" ]; then
  echo "== bench_transcription_windows (whisper-cli, generated model)"
  model=$(mktemp /tmp/brisklet-bench-model.XXXXXX)
  trap 'rm -f "$model"' EXIT
  python3 "$(dirname "$0")/../bench/tiny_whisper_model.py" "$model"
  BRISKLET_BENCH_WHISPER_CLI="$(realpath "$dir/whisper-cli")" BRISKLET_BENCH_WHISPER_MODEL="$model" \
    BRISKLET_BENCH_MINUTES="${BRISKLET_BENCH_MINUTES:-30}" BRISKLET_BENCH_ROUNDS="${BRISKLET_BENCH_ROUNDS:-4}" \
    "$dir/bench/bench_transcription_windows"
fi
# Time ranges past a video's end: wall time and peak memory per bound method (figures printed).
echo "== range_costs"
bash "$(dirname "$0")/../bench/range_costs.sh" "$dir/brisklet"
# Even loudness against the same captioned clip without it (ratio printed, goal 1.05 or less).
echo "== loudness"
bash "$(dirname "$0")/../bench/loudness.sh" "$dir/brisklet"
# Layouts: render time with fit and split segments against follow, and the proposal's analysis time.
echo "== layouts"
bash "$(dirname "$0")/../bench/layouts.sh" "$dir/brisklet"
# The workspace with a 3-hour transcript in the browser (figures printed, nothing asserted).
echo "== workspace_long"
bash "$(dirname "$0")/../bench/workspace_long.sh" "$dir/brisklet"
# Four output shapes of one clip against hand-written ffmpeg commands (ratio printed).
echo "== formats"
bash "$(dirname "$0")/../bench/formats.sh" "$dir/brisklet"
