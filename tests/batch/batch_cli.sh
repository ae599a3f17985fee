#!/usr/bin/env bash
# `brisklet batch` as a user runs it: a folder of three talks and a broken file, then the same
# command again, then what the app shows of it, then Ctrl-C in the middle of a run.
# Usage: tests/batch/batch_cli.sh [build-dir]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d /tmp/brisklet-batch-cli-XXXXXX)
SERVER=""
trap '[ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null; rm -rf "$WORK"' EXIT
source "$(dirname "$0")/talks.sh"
fail() { echo "FAIL: $*"; exit 1; }

make_talk talk1.mp4 220 & make_talk talk2.mp4 330 & make_talk talk3.mp4 440 & wait
echo "not a video" > "$WORK/videos/broken.mp4"
write_recogniser
BATCH=("$BUILD/brisklet" batch --max-clips 1 --platforms instagram --output "$WORK/out" "$WORK/videos")
REPORT="$WORK/out/batch-report.json"

# Usage errors exit 2 and say why.
set +e
"$BUILD/brisklet" batch --max-clips 0 "$WORK/videos" 2> "$WORK/usage.txt"; code=$?
set -e
[ $code -eq 2 ] || fail "usage error exited $code"
grep -q -- "--max-clips wants a number" "$WORK/usage.txt" || fail "usage error text: $(cat "$WORK/usage.txt")"

# First run: three talks rendered, the broken file reported with its cause, exit 1.
set +e
"${BATCH[@]}" > "$WORK/run1.out" 2> "$WORK/run1.err"; code=$?
set -e
[ $code -eq 1 ] || { cat "$WORK/run1.err"; fail "first run exited $code, want 1"; }
python3 - "$REPORT" <<'PY' || { cat "$WORK/run1.err"; exit 1; }
import json, subprocess, sys
r = json.load(open(sys.argv[1]))
by = {v["source"].rsplit("/", 1)[1]: v for v in r["videos"]}
assert sorted(by) == ["broken.mp4", "talk1.mp4", "talk2.mp4", "talk3.mp4"], sorted(by)
assert (r["succeeded"], r["failed"], r["skipped"]) == (3, 1, 0), r
b = by["broken.mp4"]
assert b["status"] == "failed" and b["failures"][0]["stage"] == "input", b
assert "not a readable video" in b["failures"][0]["cause"], b
for name in ["talk1.mp4", "talk2.mp4", "talk3.mp4"]:
    v = by[name]
    assert v["status"] == "ok" and v["transcribed"] and v["historyId"] and v["suggestions"] >= 1, v
    assert len(v["clips"]) == 1 and not v["clips"][0]["reused"], v
    c = v["clips"][0]
    assert 20000 <= c["durationMs"] <= 90000 and c["platform"] == "instagram", c
    size = subprocess.check_output(["ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries",
                                    "stream=width,height", "-of", "csv=p=0", c["file"]]).decode().strip()
    assert size == "1080,1920", size
PY
grep -q "broken.mp4: failed (input)" "$WORK/run1.err" || fail "no plain failure line: $(cat "$WORK/run1.err")"
HISTORY="$WORK/config/brisklet/users/local/history"
[ "$(ls "$HISTORY" | wc -l)" -eq 3 ] || fail "want 3 transcriptions, have: $(ls "$HISTORY")"

# Second run: nothing to do, exit 0; the same clips, no new transcription, no new job folder.
before=$(find "$WORK/out" -name '*.mp4' | sort)
"${BATCH[@]}" --json > "$WORK/run2.out" 2> "$WORK/run2.err" || { cat "$WORK/run2.err"; fail "second run failed"; }
[ "$(find "$WORK/out" -name '*.mp4' | sort)" = "$before" ] || fail "second run made files"
[ "$(ls "$HISTORY" | wc -l)" -eq 3 ] || fail "second run transcribed again"
python3 - "$REPORT" "$WORK/run2.out" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert (r["succeeded"], r["failed"], r["skipped"]) == (3, 0, 1), r
for v in r["videos"]:
    if v["source"].endswith("broken.mp4"):
        assert v["status"] == "skipped" and "not a readable video" in v["failures"][0]["cause"], v
    else:
        assert not v["transcribed"] and [c["reused"] for c in v["clips"]] == [True], v
events = [json.loads(line) for line in open(sys.argv[2])]
assert {e["event"] for e in events} >= {"video", "videoDone", "done"}, events
assert events[-1]["event"] == "done" and events[-1]["failed"] == 0, events[-1]
PY

# The app shows the batch's work: three transcriptions, each with its draft and its clip.
"$BUILD/brisklet" serve --port 0 --no-open > "$WORK/server.log" 2>&1 &
SERVER=$!
for _ in $(seq 100); do grep -q "listening on" "$WORK/server.log" && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' "$WORK/server.log")
python3 - "$URL" "$REPORT" <<'PY'
import json, sys, urllib.request
url, report = sys.argv[1:]
base, token = url.split("/?token=")
def call(name, *args):
    req = urllib.request.Request(f"{base}/__bridge/call/{name}", data=json.dumps(list(args)).encode(),
                                 headers={"X-Brisklet-Token": token, "Content-Type": "application/json"})
    answer = json.load(urllib.request.urlopen(req))
    assert "error" not in answer, (name, answer)
    return answer["result"]
history = call("ListTranscriptionHistory")
ids = {h["id"] for h in history}
videos = [v for v in json.load(open(report))["videos"] if v["status"] == "ok"]
assert ids == {v["historyId"] for v in videos}, (ids, videos)
for v in videos:
    cuts = call("ListCutsForHistory", v["historyId"])
    assert [f for c in cuts for f in c["files"]] == [v["clips"][0]["file"]], cuts
    draft = call("GetCutDraft", v["historyId"])
    assert draft and len(draft["cutRows"]) == v["suggestions"], draft
PY
kill "$SERVER"; wait "$SERVER" 2>/dev/null || true; SERVER=""

# Ctrl-C while the recogniser runs: the run stops at once with 130, the recogniser is gone, and
# the report says so.
echo '{"mode": "hang", "segments": [{"from": 0, "to": 1000, "text": " Hello."}]}' > "$WORK/hang.json"
FAKE_WHISPER_SCRIPT="$WORK/hang.json" "$BUILD/brisklet" batch --force --output "$WORK/out" \
  "$WORK/videos/talk1.mp4" > /dev/null 2> "$WORK/run3.err" &
PID=$!
for _ in $(seq 100); do pgrep -f "fake_whisper_cli.*$WORK" > /dev/null && break; sleep 0.1; done
pgrep -f "fake_whisper_cli.*$WORK" > /dev/null || fail "the recogniser never started"
kill -INT $PID
set +e
wait $PID; code=$?
set -e
[ $code -eq 130 ] || fail "interrupted run exited $code: $(cat "$WORK/run3.err")"
! pgrep -f "fake_whisper_cli.*$WORK" > /dev/null || fail "the recogniser outlived the run"
[ "$(json_get "$REPORT" 'd["interrupted"]')" = "True" ] || fail "report does not say interrupted"
echo "batch_cli: ok"
