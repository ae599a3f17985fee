#!/usr/bin/env bash
# What layouts cost the real program on a generated 30 s 1080p video (a slide with a corner
# camera, grain): (1) render wall time of the clip with a fit and a split segment ÷ the same clip
# following throughout (goal ≤ 1.3), best of ROUNDS (default 2) interleaved rounds; (2) the
# proposal's analysis time (ProposeFocusKeyframes, layouts included, fresh server so nothing is
# cached) ÷ the range's duration (goal ≤ 0.10). Figures are printed, nothing is asserted.
# Usage: bash bench/layouts.sh path/to/brisklet
set -euo pipefail
bin=$(realpath "${1:?usage: layouts.sh path/to/brisklet}")
work=$(mktemp -d /tmp/brisklet-bench-layouts.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=30" \
  -f lavfi -i sine=frequency=440:duration=30 \
  -vf "drawbox=x=0:y=0:w=1400:h=1080:color=white:t=fill,drawbox=x=80:y=80:w=1100:h=90:color=0x202020:t=fill,noise=alls=4:allf=t" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac talk.mp4
mkdir -p users/local/history out
echo '{}' > config.local.json
printf '{"output_path": "%s"}' "$work/out" > users/local/config.json
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
rec = {"id": "talk", "source_file_path": f"{work}/talk.mp4", "created_at": "2026-01-01T00:00:00Z",
       "full_text": "hello", "words": [{"text": "hello", "startMs": 1000, "endMs": 1600}],
       "phrases": [{"text": "hello", "startMs": 1000, "endMs": 1600}], "language": "en",
       "detected_language": "en", "duration_ms": 30000, "audio_start_offset_ms": 0, "revision": "r0"}
open(f"{work}/users/local/history/talk.json", "w").write(json.dumps(rec, indent=2) + "\n")
PY

BIN="$bin" WORK="$work" ROUNDS="${ROUNDS:-2}" python3 - <<'PY'
import json, os, re, signal, subprocess, threading, time, urllib.request
bin, work, rounds = os.environ["BIN"], os.environ["WORK"], int(os.environ["ROUNDS"])
video = f"{work}/talk.mp4"

def server():
    s = subprocess.Popen([bin, "serve", "--port", "0", "--no-open"], cwd=work, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, start_new_session=True, text=True)
    url = ""
    while not url:
        line = s.stdout.readline()
        if not line:
            raise SystemExit("server did not start")
        m = re.search(r"http://\S+", line)
        url = m.group(0) if m else ""
    threading.Thread(target=s.stdout.read, daemon=True).start()
    base, token = url.split("/?token=")
    def call(m, a):
        req = urllib.request.Request(f"{base}/__bridge/call/{m}", data=json.dumps(a).encode(),
                                     headers={"X-Brisklet-Token": token, "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=600) as r:
            answer = json.load(r)
        if "error" in answer:
            raise SystemExit(f"{m}: {answer['error']}")
        return answer["result"]
    return s, call

def stop(s):
    os.killpg(s.pid, signal.SIGKILL)
    s.wait()

def render(call, layouts):
    rng = {"startMs": 0, "endMs": 30000}
    if layouts:
        rng["layouts"] = layouts
    t = time.monotonic()
    job = call("StartCutJob", [{"historyRecordId": "talk", "sourceFilePath": video, "platforms": ["tiktok"],
                                "ranges": [rng]}])
    while job in json.dumps(call("ListRunningJobs", [])):
        time.sleep(0.05)
    return time.monotonic() - t

mixed = [{"atMs": 0, "layout": "follow"}, {"atMs": 10000, "layout": "fit"},
         {"atMs": 20000, "layout": "split", "x": 0, "x2": 1}]
s, call = server()
follow, layouts = [], []
for _ in range(rounds):
    follow.append(render(call, None))
    layouts.append(render(call, mixed))
stop(s)
print(f"render 30 s clip, follow throughout: {min(follow):6.2f} s  with fit + split: {min(layouts):6.2f} s  "
      f"ratio {min(layouts) / min(follow):.2f} (goal <= 1.3)")
s, call = server()
t = time.monotonic()
reply = call("ProposeFocusKeyframes", ["talk", video, 0, 30000])
secs = time.monotonic() - t
stop(s)
print(f"proposal over 30 s: {secs:6.2f} s  ratio {secs / 30:.3f} (goal <= 0.10)  layouts {json.dumps(reply['layouts'])}")
PY
