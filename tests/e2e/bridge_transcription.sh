#!/usr/bin/env bash
# The real binary in serve mode: a generated 20 s video with speech goes through TranscribeFile
# with the whisper-cli stand-in, and the stored transcript is read back at once.
# Usage: tests/e2e/bridge_transcription.sh [build-dir]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d)
trap 'kill $SERVER $EVENTS 2>/dev/null || true; rm -rf "$WORK"' EXIT
cd "$WORK"

espeak-ng -s 140 -w speech.wav "Short clips start here. This is a test of the transcription bridge."
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=20 \
  -itsoffset 0.5 -i speech.wav -af apad -t 20 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac talk.mp4
echo model > model.bin
cat > model.bin.script.json <<'JSON'
{"language": "en", "segments": [
  {"from": 0, "to": 2600, "text": " Short clips start here."},
  {"from": 2700, "to": 6400, "text": " This is a test of the transcription bridge."}]}
JSON
printf '{"whisper_cli_path": "%s", "whisper_model_path": "%s"}' "$BUILD/tests/fakes/fake_whisper_cli" "$WORK/model.bin" > config.local.json

"$BUILD/brisklet" serve --port 0 --no-open > server.log 2>&1 &
SERVER=$!
for _ in $(seq 100); do grep -q "listening on" server.log && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' server.log)
BASE=${URL%%/?token=*}
TOKEN=${URL##*token=}
call() { curl -sf -H "X-Brisklet-Token: $TOKEN" -H 'Content-Type: application/json' -d "$2" "$BASE/__bridge/call/$1"; }

curl -sN -H "X-Brisklet-Token: $TOKEN" "$BASE/__bridge/events" > events.txt &
EVENTS=$!
sleep 0.5

JOB=$(call TranscribeFile "[\"$WORK/talk.mp4\", \"\"]" | python3 -c 'import json,sys; print(json.load(sys.stdin)["result"])')
[[ $JOB =~ ^tx-[0-9a-f]{16}$ ]] || { echo "bad job id: $JOB"; exit 1; }
for _ in $(seq 1200); do grep -q "\"transcription:$JOB:complete\"" events.txt && break; sleep 0.1; done
sleep 2  # frames may trail the final event

python3 - "$JOB" "$WORK" "$TOKEN" "$BASE" <<'PY'
import json, subprocess, sys, urllib.request
job, work, token, base = sys.argv[1:]
events = [json.loads(l[6:]) for l in open(f"{work}/events.txt") if l.startswith("data: ")]
mine = [e for e in events if e["name"].startswith(f"transcription:{job}:")]
kind = lambda s: [e["data"] for e in mine if e["name"].endswith(":" + s)]
progress = [d["progress"] for d in kind("progress")]
assert progress[0] == 0 and progress[-1] == 100 and progress == sorted(progress), progress
assert [d["text"] for d in kind("segment")] == ["Short clips start here.", "This is a test of the transcription bridge."]
assert len(kind("frame")) == 4, len(kind("frame"))
done = kind("complete")[0]
offset = round(float(subprocess.check_output(["ffprobe", "-v", "quiet", "-select_streams", "a:0", "-show_entries",
    "stream=start_time", "-of", "csv=p=0", f"{work}/talk.mp4"]).decode()) * 1000)
assert offset > 0 and done["words"][0] == {"text": "Short", "startMs": offset, "endMs": 520 + offset}, (offset, done["words"][0])
req = urllib.request.Request(f"{base}/__bridge/call/GetTranscriptionHistory", data=json.dumps([done["historyRecordId"]]).encode(),
                             headers={"X-Brisklet-Token": token, "Content-Type": "application/json"})
detail = json.load(urllib.request.urlopen(req))["result"]
assert detail["transcription"]["words"] == done["words"]
text = open(f"{work}/users/local/history/{done['historyRecordId']}.json").read()
stored = json.loads(text)
assert list(stored) == ["id", "source_file_path", "created_at", "full_text", "words", "phrases", "language",
                        "detected_language", "duration_ms", "audio_start_offset_ms", "revision"], list(stored)
assert text == json.dumps(stored, indent=2, ensure_ascii=False) + "\n"
print(f"ok: {len(progress)} progress events, 4 frames, offset {offset} ms, record {done['historyRecordId']}")
PY
