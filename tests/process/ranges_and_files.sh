#!/usr/bin/env bash
# The real binary in serve mode against hostile arguments: time ranges past a 60 s video's end or
# out of any bound, removal proposals over paths that are no video, links that name media in front
# of other files, oversized transcript edits, folders that do not exist and thumbnails the user
# made. Every answer must be a clear refusal or a trimmed result, never a 5xx or a dead server.
# Prints each range call's wall time and the server's peak resident memory (VmHWM) as figures.
# Usage: tests/process/ranges_and_files.sh [build-dir]   (BRISKLET overrides the binary)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
BIN=${BRISKLET:-$BUILD/brisklet}
WORK=$(mktemp -d)
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK/home" XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$HOME/Videos"

ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=60 \
  -f lavfi -i sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac talk.mp4
cp talk.mp4 "$HOME/Videos/broken.mp4"
printf '\xff\xd8\xffmy own picture' > "$HOME/Videos/broken_thumbnail.jpg"
ln -s /etc/passwd passwd.mp4
mkfifo pipe.mp4
mkdir folder.mp4
echo '{}' > config.local.json
mkdir -p users/local/history
record() {  # id, source path: a transcript of two words
  python3 - "$@" <<'PY'
import json, sys
rid, src = sys.argv[1:]
rec = {"id": rid, "source_file_path": src, "created_at": "2026-01-01T00:00:00Z", "full_text": "hello there",
       "words": [{"text": "hello", "startMs": 1000, "endMs": 1600}, {"text": "there", "startMs": 2000, "endMs": 2600}],
       "phrases": [{"text": "hello there", "startMs": 1000, "endMs": 2600}], "language": "en",
       "detected_language": "en", "duration_ms": 60000, "audio_start_offset_ms": 0, "revision": "r0"}
open(f"users/local/history/{rid}.json", "w").write(json.dumps(rec, indent=2) + "\n")
PY
}
record talk "$WORK/talk.mp4"
record missing "$WORK/nothing.mp4"
record folder "$WORK/folder.mp4"
record pipe "$WORK/pipe.mp4"
record passwd "$WORK/passwd.mp4"

"$BIN" serve --port 0 --no-open > server.log 2>&1 &
SERVER=$!
for _ in $(seq 300); do grep -q "listening on" server.log && break; sleep 0.1; done
URL=$(grep -o 'http://[^ ]*' server.log)

python3 - "$URL" "$SERVER" "$WORK" <<'PY'
import json, os, re, subprocess, sys, time, urllib.error, urllib.request
url, pid, work = sys.argv[1:]
base, token = url.split("/?token=")

def call(method, *args, body=None):
    data = body if body is not None else json.dumps(list(args)).encode()
    req = urllib.request.Request(f"{base}/__bridge/call/{method}", data=data,
                                 headers={"X-Brisklet-Token": token, "Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=600) as r:
            return r.status, json.load(r)
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()

def get(path, headers=None):
    req = urllib.request.Request(base + path, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()

def hwm_mb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) // 1024

def timed(method, *args):
    t = time.monotonic()
    status, answer = call(method, *args)
    secs = time.monotonic() - t
    print(f"  {method}{list(args)[1:]}: {secs:.1f} s, peak RSS {hwm_mb()} MB -> "
          f"{json.dumps(answer)[:110]}")
    assert status == 200, (status, answer)
    return answer

failures = []
def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)

video = f"{work}/talk.mp4"
print("ranges on a 60 s video:")
huge = timed("ProposeFocusKeyframes", "talk", video, 0, 10**12)
check("error" in huge and huge["error"].startswith("propose focus keyframes: endMs: 1000000000000 ms is beyond"), huge)
whole = timed("ProposeFocusKeyframes", "talk", video, 0, 60000)
past = timed("ProposeFocusKeyframes", "talk", video, 0, 120000)
check("result" in whole and past.get("result") == whole["result"], "0-120 s is trimmed to 0-60 s")
day = timed("ProposeFocusKeyframes", "talk", video, 0, 86_400_000)
check(day.get("result") == whole["result"], "a day past the end is trimmed too")
late = timed("ProposeFocusKeyframes", "talk", video, 70000, 80000)
check("at or after the media's end (60.0 s)" in late.get("error", ""), late)

rem_huge = timed("ProposeRemovals", "talk", 0, 1e12)
check(rem_huge.get("error", "").startswith("propose removals: endMs: "), rem_huge)
rem_whole = timed("ProposeRemovals", "talk", 0, 60000)
rem_past = timed("ProposeRemovals", "talk", 0, 120000)
check("result" in rem_whole and rem_past.get("result") == rem_whole["result"], "removals over 0-120 s equal 0-60 s")

job = lambda ranges: {"historyRecordId": "talk", "sourceFilePath": video, "platforms": ["tiktok"], "ranges": ranges}
cut_huge = timed("StartCutJob", job([{"startMs": 0, "endMs": 10**12}]))
check(cut_huge.get("error", "").startswith("start cut job: ranges[0].endMs: 1000000000000 ms is beyond"), cut_huge)
cut_keys = timed("StartCutJob", job([{"startMs": 0, "endMs": 1000, "focusKeyframes": [{"atMs": 10**15, "x": 0.5}]}]))
check(cut_keys.get("error", "").startswith("start cut job: ranges[0].focusKeyframes[0].atMs: "), cut_keys)
cut_late = timed("StartCutJob", job([{"startMs": 61000, "endMs": 62000}]))
check("ranges[0].startMs: 61000 ms is at or after the media's end" in cut_late.get("error", ""), cut_late)
cut_tail = timed("StartCutJob", job([{"startMs": 57000, "endMs": 600_000_000}]))
check("result" in cut_tail, cut_tail)
# The trimmed job renders 57-60 s: its clip lasts 3 s, not ten minutes of empty time.
job_id = cut_tail.get("result", "?")
for _ in range(6000):
    if job_id not in json.dumps(call("ListRunningJobs")[1]):
        break
    time.sleep(0.1)
cuts = json.dumps(call("ListCutsForHistory", "talk")[1])
clips = [c for c in re.findall(r'"([^"]+\.mp4)"', cuts) if os.path.exists(c)]
check(len(clips) >= 1, f"the trimmed job made its clip: {cuts[:200]}")
if clips:
    secs = float(subprocess.check_output(["ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of",
                                          "csv=p=0", clips[0]]).decode())
    print(f"  trimmed clip {os.path.basename(clips[0])}: {secs:.2f} s")
    check(2.5 < secs < 3.5, f"trimmed clip lasts {secs} s")
print(f"peak RSS after the range calls: {hwm_mb()} MB")

print("removal proposals with hostile arguments:")
for args, want in [
    (["talk", -5, 1000], "propose removals: startMs: -5 ms is negative"),
    (["talk", 5000, 1000], "propose removals: endMs: 1000 ms is not after the start (5000 ms)"),
    (["talk", 1e308, 1e308], "propose removals: startMs: "),
    (["talk", "NaN", 1000], ""),
    (["talk", None, 1000], ""),
    (["missing", 0, 1000], f'propose removals: media "{work}/nothing.mp4": no such file'),
    (["folder", 0, 1000], f'propose removals: media "{work}/folder.mp4": is a folder, not a media file'),
    (["pipe", 0, 1000], f'propose removals: media "{work}/pipe.mp4": not a regular file'),
    (["passwd", 0, 1000], f'propose removals: media "{work}/passwd.mp4": its length could not be read'),
    (["no-such-record", 0, 1000], "propose removals: "),
]:
    status, answer = call("ProposeRemovals", *args)
    text = answer.get("error", "") if isinstance(answer, dict) else answer
    print(f"  {args}: {status} {text[:100]}")
    check(status < 500 and "error" in answer and text.startswith(want), (args, status, answer))
status, _ = call("ProposeRemovals", body=b'["talk", 0, NaN]')
check(status == 400, f"a body that is not JSON: {status}")

print("preview routes:")
status, _, body = get(f"/preview?path={work}/passwd.mp4&token={token}")
check(status == 403 and b"root:" not in body, f"link to /etc/passwd: {status}")
status, _, _ = get(f"/frame?path={work}/passwd.mp4&ms=0&token={token}")
check(status == 403, f"frame of the link: {status}")
status, headers, body = get(f"/preview?path={video}&token={token}", {"Range": "bytes=0-99"})
check(status == 206 and body[4:8] == b"ftyp", f"a real video: {status}")
status, _, _ = get(f"/preview?path={video}&token={token}", {"Origin": "https://evil.example"})
check(status == 403, f"foreign origin: {status}")
status, headers, _ = get(f"/?token={token}")
check(headers.get("Referrer-Policy") == "no-referrer", f"index referrer policy: {headers.get('Referrer-Policy')}")
preview = call("GetPreviewBaseURL")[1]["result"]
if preview:
    req = urllib.request.Request(f"{preview}/preview?path={video}&token={token}", headers={"Origin": "http://127.0.0.1:1"})
    try:
        urllib.request.urlopen(req, timeout=30)
        check(False, "the preview server took a foreign origin")
    except urllib.error.HTTPError as e:
        check(e.code == 403, f"preview server, foreign origin: {e.code}")

print("transcript edits, folders and thumbnails:")
status, answer = call("UpdateTranscriptWords", "talk", "r0", [{"fromIndex": 0, "toIndex": 1, "text": "a" * (1 << 20)}])
check("bytes; at most 65536 are accepted" in answer.get("error", ""), answer)
status, answer = call("UpdateTranscriptWords", "talk", "r0", [{"fromIndex": 0, "toIndex": 1, "text": "w " * 301}])
check("makes 301 words; one edit makes at most 300" in answer.get("error", ""), answer)
detail = call("GetTranscriptionHistory", "talk")[1]["result"]
check(detail["revision"] == "r0" and len(detail["transcription"]["words"]) == 2, "refused edits leave the record")
status, answer = call("RememberFolder", "video", f"{work}/gone/away")
check("no such folder" in answer.get("error", ""), answer)
status, answer = call("GetThumbnailBase64", f"{work}/home/Videos/broken.mp4")
check(answer.get("result") == "", f"the user's own picture is not a thumbnail: {str(answer)[:80]}")
status, answer = call("GenerateThumbnailBase64", f"{work}/home/Videos/broken.mp4")
check(answer.get("result", "").startswith("/9j/"), "a source thumbnail is made")
check(open(f"{work}/home/Videos/broken_thumbnail.jpg", "rb").read().endswith(b"my own picture"), "the user's file is kept")
files = sorted(f for f in os.listdir(f"{work}/home/Videos") if os.path.isfile(f"{work}/home/Videos/{f}"))
check(files == ["broken.mp4", "broken_thumbnail.jpg"], f"nothing added beside it: {files}")

check(os.path.exists(f"/proc/{pid}"), "the server is still running")
if failures:
    sys.exit(f"{len(failures)} failures")
print(f"ok: peak RSS {hwm_mb()} MB")
PY
