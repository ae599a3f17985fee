#!/usr/bin/env bash
# The real binary in serve mode, stopped the ways a desktop and a service manager stop it: no
# ffmpeg or whisper-cli outlives it, a stop with an event stream open is prompt, and the next
# start removes the scratch files a killed run left behind.
# Usage: tests/e2e/stop_signals.sh [build-dir]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d)
SERVER=""
trap '[ -n "$SERVER" ] && kill -KILL $SERVER 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"

ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=12 \
  -f lavfi -i sine=frequency=440:duration=12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest talk.mp4
echo model > model.bin
echo '{"language": "en", "segments": [{"from": 0, "to": 2000, "text": " Hello there."}]}' > model.bin.script.json
echo '{"mode": "hang", "segments": [{"from": 0, "to": 2000, "text": " Hello there."}]}' > hang.json
printf '{"whisper_cli_path": "%s", "whisper_model_path": "%s", "output_path": "%s"}' \
  "$BUILD/tests/fakes/fake_whisper_cli" "$WORK/model.bin" "$WORK/out" > config.local.json

fail() { echo "FAIL: $*"; exit 1; }
start() {
  : > server.log
  "$BUILD/brisklet" serve --port 0 --no-open > server.log 2>&1 &
  SERVER=$!
  for _ in $(seq 200); do grep -q "listening on" server.log && break; sleep 0.1; done
  URL=$(grep -o 'http://[^ ]*' server.log)
  BASE=${URL%%/?token=*}
  TOKEN=${URL##*token=}
}
call() { curl -sf -H "X-Brisklet-Token: $TOKEN" -H 'Content-Type: application/json' -d "$2" "$BASE/__bridge/call/$1"; }
result() { python3 -c 'import json,sys; print(json.load(sys.stdin)["result"])'; }
# Waits for a child of the server whose command line holds $1; prints its pid.
child() {
  for _ in $(seq 300); do
    for p in $(pgrep -P "$SERVER" || true); do
      if { tr '\0' ' ' < /proc/$p/cmdline; } 2>/dev/null | grep -q "$1"; then echo "$p"; return; fi
    done
    sleep 0.1
  done
  fail "no $1 child appeared"
}
# True when the pid is gone or a zombie within 2 s.
gone() {
  for _ in $(seq 20); do
    state=$(awk '{print $3}' /proc/$1/stat 2>/dev/null || echo X)
    [ "$state" = X ] || [ "$state" = Z ] && return 0
    sleep 0.1
  done
  return 1
}
stop_server() {  # signal; prints the seconds the server took to end
  local t0=$(date +%s.%N)
  kill -"$1" "$SERVER"
  wait "$SERVER" 2>/dev/null || true
  SERVER=""
  echo "$(date +%s.%N) - $t0" | bc
}

# 1. A stop with the interface's event stream open is prompt.
start
curl -sN "$BASE/__bridge/events?token=$TOKEN" > /dev/null &
STREAM=$!
sleep 0.5
took=$(stop_server TERM)
wait $STREAM 2>/dev/null || true
(( $(echo "$took < 2" | bc) )) || fail "SIGTERM with an event stream open took ${took}s"
echo "ok: SIGTERM with an event stream open ended in ${took}s"

# 2. A transcription's whisper-cli dies with the program, by SIGTERM or SIGKILL.
for sig in TERM KILL; do
  FAKE_WHISPER_SCRIPT="$WORK/hang.json" start
  call TranscribeFile "[\"$WORK/talk.mp4\", \"\"]" > /dev/null
  W=$(child fake_whisper_cli)
  stop_server $sig > /dev/null
  gone "$W" || { kill -KILL "$W"; fail "whisper-cli outlived kill -$sig"; }
  echo "ok: kill -$sig during a transcription leaves no whisper-cli"
done

# 3. The next start removes what the killed run left behind (scratch WAV, recogniser folder) and
#    stray temporaries of atomic writes.
mkdir -p users/local/history
touch users/local/history/.abc.json.tmp-Q1w2E3
leftovers=$(find users/local/temp users/local/history -name 'brisklet-*' -o -name '.*.tmp-*' | wc -l)
(( leftovers >= 2 )) || fail "the killed runs left no scratch files to test with ($leftovers)"
start
sleep 0.5
left=$(find users/local/temp users/local/history -name 'brisklet-*' -o -name '.*.tmp-*' | wc -l)
[ "$left" -eq 0 ] || fail "$left leftovers after a restart"
echo "ok: restart removed $leftovers leftovers"

# 4. A render's ffmpeg dies with the program, by SIGTERM or SIGKILL.
JOB=$(call TranscribeFile "[\"$WORK/talk.mp4\", \"\"]" | result)
for _ in $(seq 300); do ls users/local/history/*.json > /dev/null 2>&1 && break; sleep 0.1; done
sleep 1
REC=$(basename "$(ls users/local/history/*.json | head -1)" .json)
stop_server TERM > /dev/null
for sig in TERM KILL; do
  start
  call StartCutJob "[{\"historyRecordId\": \"$REC\", \"sourceFilePath\": \"$WORK/talk.mp4\", \"platforms\": [\"tiktok\"],
    \"ranges\": [{\"startMs\": 0, \"endMs\": 5000}]}]" > /dev/null
  F=$(child ffmpeg)
  stop_server $sig > /dev/null
  gone "$F" || { kill -KILL "$F"; fail "ffmpeg outlived kill -$sig during a render"; }
  echo "ok: kill -$sig during a render leaves no ffmpeg"
done
