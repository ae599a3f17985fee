#!/usr/bin/env bash
# The real binary in serve mode against what a hostile or unlucky caller does to it: a chunked body
# far above the cap, media calls on named pipes and addresses and a tool that never answers, a
# stop with a thumbnail stuck, a kill or a cancel in the middle of a render, a user's own files
# at the names of side-car thumbnails, a kill during a transcription, and a burst of calls on
# connections opened ahead of their requests while the cores are busy.
# Usage: tests/process/hardening.sh [build-dir]   (BRISKLET overrides the binary; MEASURE_ONLY=1
# reports failures and goes on, to take the figures of a build without these defences)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
BIN=${BRISKLET:-$BUILD/brisklet}
WORK=$(mktemp -d)
SERVER=""
HOGS=""
trap '[ -n "$SERVER" ] && kill -KILL $SERVER 2>/dev/null; [ -n "$HOGS" ] && kill $HOGS 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"

fail() {
  echo "FAIL: $*"
  [ -n "${MEASURE_ONLY:-}" ] || exit 1
}
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=8 \
  -f lavfi -i sine=frequency=440:duration=8 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest talk.mp4
echo model > model.bin
echo '{"mode": "hang", "segments": [{"from": 0, "to": 2000, "text": " Hello there."}]}' > hang.json
mkdir -p systmp cache
# Tool stand-ins: one that never answers, one that answers late.
printf '#!/bin/sh\nsleep 60\n' > stuck_tool && chmod +x stuck_tool
printf '#!/bin/sh\nsleep 3\nexec ffmpeg "$@"\n' > slow_ffmpeg && chmod +x slow_ffmpeg
config() {  # [ffmpeg] [ffprobe]
  printf '{"whisper_cli_path": "%s", "whisper_model_path": "%s", "ffmpeg_path": "%s", "ffprobe_path": "%s"}' \
    "$BUILD/tests/fakes/fake_whisper_cli" "$WORK/model.bin" "${1:-}" "${2:-}" > config.local.json
  mkdir -p users/local
  printf '{"output_path": "%s"}' "$WORK/out" > users/local/config.json  # the output folder is the user's setting
}
config

start() {
  : > server.log
  TMPDIR="$WORK/systmp" XDG_CACHE_HOME="$WORK/cache" "$BIN" serve --port 0 --no-open > server.log 2>&1 &
  SERVER=$!
  for _ in $(seq 200); do grep -q "listening on" server.log && break; sleep 0.1; done
  URL=$(grep -o 'http://[^ ]*' server.log)
  BASE=${URL%%/?token=*}
  PORT=${BASE##*:}
  TOKEN=${URL##*token=}
}
stop_server() {  # signal; prints the seconds the server took to end (99 when it had to be killed after 10 s)
  local t0=$(date +%s.%N) took=99
  kill -"$1" "$SERVER"
  for _ in $(seq 200); do
    if ! kill -0 "$SERVER" 2>/dev/null || [ "$(awk '{print $3}' /proc/$SERVER/stat 2>/dev/null)" = Z ]; then
      took=$(echo "$(date +%s.%N) - $t0" | bc)
      break
    fi
    sleep 0.05
  done
  kill -KILL "$SERVER" 2>/dev/null || true
  wait "$SERVER" 2>/dev/null || true
  SERVER=""
  echo "$took"
}
call() { curl -s --max-time "${MAXTIME:-20}" -H "X-Brisklet-Token: $TOKEN" -H 'Content-Type: application/json' -d "$2" "$BASE/__bridge/call/$1"; }
result() { python3 -c 'import json,sys; print(json.load(sys.stdin)["result"])'; }
kib() { awk "/^$2:/ {print \$2}" /proc/$1/status; }
# Waits for a child of the server whose command line holds $1; prints its pid.
child() {
  for _ in $(seq 300); do
    for p in $(pgrep -P "$SERVER" || true); do
      if { tr '\0' ' ' < /proc/$p/cmdline; } 2>/dev/null | grep -q -- "$1"; then echo "$p"; return; fi
    done
    sleep 0.1
  done
  fail "no $1 child appeared"
}

# 1. A chunked body far above the cap is refused, and reading stops at the cap.
start
idle=$(kib $SERVER VmRSS)
code=$(head -c $((200 * 1024 * 1024)) /dev/zero | curl -s -o /dev/null -w '%{http_code}' -T - -X POST \
  -H "X-Brisklet-Token: $TOKEN" -H 'Content-Type: application/json' "$BASE/__bridge/call/GetAppVersion" || true)
peak=$(kib $SERVER VmHWM)
echo "measure: chunked 200 MiB POST answered $code; RSS idle $((idle / 1024)) MiB, peak $((peak / 1024)) MiB"
[ "$code" = 413 ] || fail "a chunked 200 MiB body was answered $code"
(( peak - idle < 100 * 1024 )) || fail "the body took the process from $idle to $peak KiB"
call GetAppVersion '[]' | grep -q result || fail "the server stopped answering after the body"
echo "ok: a chunked body above the cap is refused without being held"

# 2. Media calls: named pipes and addresses are refused at once; a tool that never answers holds
#    only a bounded share of the workers, so other calls are still answered.
for i in $(seq 64); do mkfifo "pipe$i.mp4"; done
pids=""
for i in $(seq 64); do
  method=ProbeAudioDuration
  (( i % 2 )) && method=GenerateThumbnailBase64
  call $method "[\"$WORK/pipe$i.mp4\"]" > "probe$i.json" &
  pids="$pids $!"
done
t0=$(date +%s.%N)
MAXTIME=5 call GetAppVersion '[]' | grep -q result || fail "GetAppVersion was not answered while 64 named-pipe probes ran"
echo "measure: GetAppVersion during 64 named-pipe probes: $(echo "$(date +%s.%N) - $t0" | bc) s"
wait $pids || true
for i in $(seq 64); do
  grep -q 'is a named pipe, not a regular file' "probe$i.json" || fail "probe $i: $(cat "probe$i.json")"
done
call ProbeAudioDuration '["http://127.0.0.1:9/silent.mp3"]' | grep -q 'is a network address' ||
  fail "an address was handed to the tool"
echo "ok: 64 named-pipe probes answered with an error; an address is refused"

config "$WORK/stuck_tool" "$WORK/stuck_tool"
pids=""
for i in $(seq 64); do
  method=ProbeAudioDuration
  (( i % 2 )) && method=GenerateThumbnailBase64
  MAXTIME=60 call $method "[\"$WORK/talk.mp4\"]" > "stuck$i.json" &
  pids="$pids $!"
done
sleep 1
t0=$(date +%s.%N)
MAXTIME=5 call GetAppVersion '[]' | grep -q result || fail "GetAppVersion was not answered while 64 stuck media calls ran"
echo "measure: GetAppVersion during 64 stuck media calls: $(echo "$(date +%s.%N) - $t0" | bc) s"
busy=$(cat stuck*.json | grep -o 'too many media calls at once' | wc -l || true)
(( busy >= 64 - 32 )) || fail "only $busy of 64 stuck calls were refused at once"
echo "ok: with a tool that never answers, $busy of 64 media calls were refused at once and others still answered"

# 3. A stop request always stops, even with a thumbnail stuck in its tool.
took=$(stop_server TERM)
wait $pids 2>/dev/null || true
pgrep -f "$WORK/stuck_tool" > /dev/null && fail "a stuck tool outlived the program"
echo "measure: SIGTERM with 4 stuck media calls and 28 waiting: ${took} s"
start
call GenerateThumbnailBase64 "[\"$WORK/talk.mp4\"]" > /dev/null &
child stuck_tool > /dev/null
took=$(stop_server TERM)
echo "measure: SIGTERM with a stuck thumbnail: ${took} s"
(( $(echo "$took < 3" | bc) )) || fail "SIGTERM with a stuck thumbnail took ${took}s"
sleep 0.2
pgrep -f "$WORK/stuck_tool" > /dev/null && fail "the thumbnail's tool (or its fallback) outlived the program"
echo "ok: SIGTERM with a stuck thumbnail ends the program and its tools"

# 4. Renders: a kill or a cancel leaves no clip outside the index and no empty job folder; a
#    finished job keeps its clip.
config
leftover_check() {  # what must hold for out/ after $1
  local clips empty temps
  clips=$(find out -name '*.mp4' 2>/dev/null | wc -l)
  temps=$(find out -name '.brisklet-*' 2>/dev/null | wc -l)
  empty=$(find out -mindepth 1 -type d -empty 2>/dev/null | wc -l)
  echo "measure: after $1: $clips clips, $temps temporaries, $empty empty folders in the output folder"
  [ "$clips" -eq 0 ] && [ "$temps" -eq 0 ] && [ "$empty" -eq 0 ] || { find out; fail "$1 left files behind"; }
}
job() {  # the render request: a short range, then a long one
  echo "[{\"historyRecordId\": \"\", \"sourceFilePath\": \"$WORK/talk.mp4\", \"platforms\": [\"instagram\", \"tiktok\"],
    \"ranges\": [{\"startMs\": 0, \"endMs\": 1000}, {\"startMs\": 0, \"endMs\": 8000}]}]"
}
BRISKLET_RENDER_WORKERS=1 start
call StartCutJob "$(job)" > /dev/null
for _ in $(seq 2400); do ls out/*/instagram/ig_part_*.mp4 > /dev/null 2>&1 && break; sleep 0.05; done
ls out/*/instagram/ig_part_*.mp4 > /dev/null 2>&1 || fail "the first clip never appeared"
child ffmpeg > /dev/null
stop_server KILL > /dev/null
start
sleep 0.5
leftover_check "kill -9 during a render and a restart"

JOB=$(call StartCutJob "$(job)" | result || true)
child ffmpeg > /dev/null
call CancelCutJob "[\"$JOB\"]" > /dev/null
for _ in $(seq 300); do [ -z "$(find out -mindepth 1 2>/dev/null)" ] && break; sleep 0.1; done
leftover_check "a cancelled render"

call StartCutJob "[{\"historyRecordId\": \"\", \"sourceFilePath\": \"$WORK/talk.mp4\", \"platforms\": [\"tiktok\"],
  \"ranges\": [{\"startMs\": 0, \"endMs\": 1000}]}]" > /dev/null
for _ in $(seq 1200); do
  [ -n "$(find out -name 'tt_part_*.mp4')" ] && ! ls users/local/rendering/*.json > /dev/null 2>&1 && break
  sleep 0.1
done
stop_server TERM > /dev/null
start
sleep 0.5
[ "$(find out -name 'tt_part_*.mp4' | wc -l)" -eq 1 ] || { find out; fail "a finished render lost its clip"; }
echo "ok: kill -9 and cancel during renders leave nothing; a finished render keeps its clip"
stop_server TERM > /dev/null
rm -rf out

# 5. Side-car thumbnails never touch a file the program did not write.
start
cp talk.mp4 x.mp4 && cp talk.mp4 y.mp4 && head -c 5000 /dev/urandom > broken.mp4
echo "my picture" > x_thumbnail.jpg
echo "my picture" > broken_thumbnail.jpg
echo "my notes" > notes.txt
ln -s notes.txt y_thumbnail.jpg
for v in x y; do call GenerateThumbnailBase64 "[\"$WORK/$v.mp4\"]" | grep -q '"result":"/9j/' || fail "no thumbnail of $v.mp4"; done
call GenerateThumbnailBase64 "[\"$WORK/broken.mp4\"]" | grep -q '"error"' || fail "a broken video gave a thumbnail"
[ "$(cat x_thumbnail.jpg)" = "my picture" ] || fail "a successful thumbnail replaced the user's x_thumbnail.jpg"
[ "$(cat broken_thumbnail.jpg)" = "my picture" ] || fail "a failed thumbnail removed the user's broken_thumbnail.jpg"
[ -L y_thumbnail.jpg ] && [ "$(cat notes.txt)" = "my notes" ] || fail "a thumbnail was written through a link"
[ -z "$(find . -maxdepth 1 -name '.brisklet-*')" ] || fail "temporary images were left beside the videos"
echo "ok: a user's x_thumbnail.jpg and a linked file survive a failed and a successful thumbnail"
stop_server TERM > /dev/null

# 6. Transcription frame grabs go to the program's own scratch folder, which start-up cleans.
config "$WORK/slow_ffmpeg"
FAKE_WHISPER_SCRIPT="$WORK/hang.json" start
call TranscribeFile "[\"$WORK/talk.mp4\", \"\"]" > /dev/null
child " -ss " > /dev/null
sys=$(find systmp -name 'brisklet*' | wc -l)
stop_server KILL > /dev/null
echo "measure: brisklet files in the system temporary folder after SIGKILL during a frame grab: $sys"
[ "$sys" -eq 0 ] || fail "frame grabs went to the system temporary folder"
[ -n "$(find users/local/temp -name 'brisklet_txframe_*')" ] || fail "the killed grab left no file to clean (test set-up)"
config
start
sleep 0.3
[ -z "$(find users/local/temp -name 'brisklet_txframe_*')" ] || fail "start-up kept a killed run's frame grab"
echo "ok: a SIGKILL during a frame grab leaves nothing in the system temporary folder; start-up cleans the rest"

# 7. A burst of calls on connections opened ahead of their requests, with both cores busy.
backlog=$(ss -ltnH "sport = :$PORT" | awk '{print $3}')
echo "measure: listen backlog $backlog"
yes > /dev/null & HOGS="$!"
yes > /dev/null & HOGS="$HOGS $!"
settings=$(call GetSettings '[]' | python3 -c 'import json,sys; print(json.dumps([json.load(sys.stdin)["result"]]))')
if python3 - "$PORT" "$TOKEN" "$settings" <<'PY'
import socket, sys, threading, time
port, token, body = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode()
request = (f"POST /__bridge/call/SaveSettings HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-Brisklet-Token: {token}\r\n"
           f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body
conns = [socket.create_connection(("127.0.0.1", port)) for _ in range(50)]
time.sleep(2)  # opened ahead of their requests, as a browser does
answers, failures = [], []
def send(c):
    try:
        c.sendall(request)
        data = b""
        c.settimeout(30)
        while chunk := c.recv(65536):
            data += chunk
        answers.append(data) if data.startswith(b"HTTP/1.1 200") else failures.append(data[:80])
    except OSError as e:
        failures.append(repr(e))
threads = [threading.Thread(target=send, args=(c,)) for c in conns]
for t in threads: t.start()
for t in threads: t.join()
print(f"measure: 50 parallel SaveSettings on connections idle for 2 s, both cores busy: {len(answers)} answered, {len(failures)} reset or refused")
assert not failures, failures[:3]
PY
then :; else fail "calls of the burst were reset or refused"; fi
kill $HOGS; HOGS=""
(( backlog >= 50 )) || fail "listen backlog $backlog"
echo "ok: 50 parallel calls on busy cores are all answered"
stop_server TERM > /dev/null
echo "hardening: all passed"
