#!/usr/bin/env bash
# What a time range costs the real program on a 60 s video: wall time and peak resident memory
# (VmHWM) of ProposeFocusKeyframes, ProposeRemovals and StartCutJob over 0-60 s, 0-120 s and
# 0-10^12 ms, each on a fresh server. A call is stopped (server and children killed) once the
# server holds more than LIMIT_MB (default 1000) or runs past LIMIT_S (default 90 s), so older
# builds without range checks can be measured too. Figures are printed, nothing is asserted.
# Usage: bash bench/range_costs.sh path/to/brisklet
set -euo pipefail
bin=$(realpath "${1:?usage: range_costs.sh path/to/brisklet}")
work=$(mktemp -d /tmp/brisklet-bench-ranges.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=60 \
  -f lavfi -i sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac talk.mp4
mkdir -p users/local/history out
echo '{}' > config.local.json
printf '{"output_path": "%s"}' "$work/out" > users/local/config.json
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
rec = {"id": "talk", "source_file_path": f"{work}/talk.mp4", "created_at": "2026-01-01T00:00:00Z",
       "full_text": "hello", "words": [{"text": "hello", "startMs": 1000, "endMs": 1600}],
       "phrases": [{"text": "hello", "startMs": 1000, "endMs": 1600}], "language": "en",
       "detected_language": "en", "duration_ms": 60000, "audio_start_offset_ms": 0, "revision": "r0"}
open(f"{work}/users/local/history/talk.json", "w").write(json.dumps(rec, indent=2) + "\n")
PY

BIN="$bin" WORK="$work" LIMIT_MB="${LIMIT_MB:-1000}" LIMIT_S="${LIMIT_S:-90}" python3 - <<'PY'
import json, os, re, signal, subprocess, threading, time, urllib.error, urllib.request
bin, work = os.environ["BIN"], os.environ["WORK"]
limit_mb, limit_s = int(os.environ["LIMIT_MB"]), float(os.environ["LIMIT_S"])
video = f"{work}/talk.mp4"

def status_mb(pid, key):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith(key + ":"):
                return int(line.split()[1]) // 1024
    except OSError:
        return None

def measure(method, args, wait_job=False):
    server = subprocess.Popen([bin, "serve", "--port", "0", "--no-open"], cwd=work, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, start_new_session=True, text=True)
    url = ""
    while not url:
        line = server.stdout.readline()
        if not line:
            raise SystemExit("server did not start")
        m = re.search(r"http://\S+", line)
        url = m.group(0) if m else ""
    threading.Thread(target=server.stdout.read, daemon=True).start()
    base, token = url.split("/?token=")
    peak, stopped = [0], [""]
    done = threading.Event()

    def watch():
        start = time.monotonic()
        while not done.wait(0.05):
            rss = status_mb(server.pid, "VmRSS") or 0
            peak[0] = max(peak[0], rss)
            why = f"over {limit_mb} MB" if rss > limit_mb else f"over {limit_s:.0f} s" if time.monotonic() - start > limit_s else ""
            if why:
                stopped[0] = why
                os.killpg(server.pid, signal.SIGKILL)
                return
    threading.Thread(target=watch, daemon=True).start()

    def call(m, a):
        req = urllib.request.Request(f"{base}/__bridge/call/{m}", data=json.dumps(a).encode(),
                                     headers={"X-Brisklet-Token": token, "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=limit_s + 30) as r:
            return json.load(r)

    t = time.monotonic()
    try:
        answer = call(method, args)
        if wait_job and "result" in answer:
            while answer["result"] in json.dumps(call("ListRunningJobs", [])):
                time.sleep(0.05)
            clips = re.findall(r'"([^"]+\.mp4)"', json.dumps(call("ListCutsForHistory", ["talk"])))
            answer = {"clip seconds": round(float(subprocess.check_output(
                ["ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", clips[0]])), 2)} if clips else answer
        outcome = json.dumps(answer)
        outcome = outcome if len(outcome) < 90 else outcome[:60] + f"… ({len(outcome)} chars)"
    except Exception as e:  # the server was stopped by the watch, or died
        outcome = f"no answer ({stopped[0] or type(e).__name__})"
    secs = time.monotonic() - t
    hwm = status_mb(server.pid, "VmHWM")
    done.set()
    try:
        os.killpg(server.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    server.wait()
    print(f"{method:22} {str(args[2:] if method != 'StartCutJob' else [r['startMs'] for r in args[0]['ranges']] + [r['endMs'] for r in args[0]['ranges']]):28} "
          f"{secs:6.1f} s  peak {max(peak[0], hwm or 0):6} MB  {outcome}", flush=True)

job = lambda end: [{"historyRecordId": "talk", "sourceFilePath": video, "platforms": ["tiktok"],
                    "ranges": [{"startMs": 55000, "endMs": end}]}]
for end in (60000, 120000, 10**12):
    measure("ProposeFocusKeyframes", ["talk", video, 0, end])
for end in (60000, 120000, 10**12):
    measure("ProposeRemovals", ["talk", 0, end])
for end in (60000, 120000, 10**12):
    measure("StartCutJob", job(end), wait_job=True)
PY
