#!/usr/bin/env bash
# Browser suites against the real binary in serve mode, each with an isolated configuration.
# Usage: BRISKLET_BIN=build/brisklet bash tests/e2e/run.sh [suite-name ...]
# Suites (tests/e2e/suites/*.mjs) run two at a time; each prints its own summary.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${BRISKLET_BIN:?set BRISKLET_BIN to the built brisklet binary}"
bin=$(realpath "$BRISKLET_BIN")
fake="${FAKE_WHISPER_CLI:-$(dirname "$bin")/tests/fakes/fake_whisper_cli}"
if [ ! -x "$fake" ]; then
  echo "e2e: whisper-cli stand-in not found at $fake (build the fake_whisper_cli target)" >&2
  exit 1
fi
if [ ! -d "$root/frontend/node_modules/playwright-core" ]; then
  echo "e2e: frontend/node_modules is missing (run make deps)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/brisklet-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/media"

# A short video with real speech, so the whole transcription path runs.
espeak-ng -s 150 -w "$work/media/speech.wav" "Welcome to the studio. Today we talk about bread and coffee." 2>/dev/null
ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25" -i "$work/media/speech.wav" \
  -shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/media/studio talk.mp4"

export E2E_FAKE_WHISPER="$fake" BRISKLET_BIN="$bin" E2E_ROOT="$root"
export E2E_OUTPUT="$here/output"
mkdir -p "$E2E_OUTPUT"

suites=()
if [ $# -gt 0 ]; then
  for n in "$@"; do suites+=("$here/suites/$n.mjs"); done
else
  # Longest first, so the two lanes finish close together; suites not named here follow.
  for n in workspace webkit firsthour editor a11y shell media gallery firstweek reframe models; do
    [ -f "$here/suites/$n.mjs" ] && suites+=("$here/suites/$n.mjs")
  done
  for file in "$here"/suites/*.mjs; do
    case " ${suites[*]} " in *" $file "*) ;; *) suites+=("$file") ;; esac
  done
fi

# Each suite gets its own work folder (servers, browser profiles) and log; two run at once.
run_suite() {
  local file=$1 name
  name=$(basename "$file" .mjs)
  mkdir -p "$work/$name"
  ln -s "$work/media" "$work/$name/media"
  local started=$SECONDS
  # A suite that hangs is ended, so it cannot hold its lane (and every suite after it) for ever.
  if E2E_WORK="$work/$name" timeout --kill-after=15 "${E2E_SUITE_LIMIT:-900}" node "$file" >"$work/$name.log" 2>&1; then
    echo "ok" >"$work/$name.status"
  else
    local rc=$?
    [ "$rc" -ge 124 ] && echo "e2e $name: ended after ${E2E_SUITE_LIMIT:-900} s without finishing" >>"$work/$name.log"
    echo "failed" >"$work/$name.status"
  fi
  echo "$((SECONDS - started))" >"$work/$name.seconds"
}
export -f run_suite
export work
printf '%s\n' "${suites[@]}" | xargs -P "${E2E_PARALLEL:-2}" -I{} bash -c 'run_suite "$@"' _ {}

status=0
for file in "${suites[@]}"; do
  name=$(basename "$file" .mjs)
  echo "== e2e suite $name ($(cat "$work/$name.seconds" 2>/dev/null || echo '?') s)"
  cat "$work/$name.log" 2>/dev/null || true
  [ "$(cat "$work/$name.status" 2>/dev/null)" = ok ] || status=1
done

# The bridge alone, through the real binary: a transcription job end to end.
bash "$here/bridge_transcription.sh" "$(dirname "$bin")" || status=1
# Stops by signal: no child outlives the program, and the next start cleans up after it.
bash "$here/stop_signals.sh" "$(dirname "$bin")" || status=1
exit $status
