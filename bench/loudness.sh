#!/usr/bin/env bash
# What even loudness costs a render: a 30 s captioned clip of a 25 fps 1080p talk with a quiet
# mono voice, rendered by the real program with "loudness" -14 and with it off, interleaved round by
# round on one server so a shared machine's load falls on both. Prints each round's wall time, the
# clips' loudness, and the ratio of the medians (the goal is 1.05 or less).
# Usage: bash bench/loudness.sh path/to/brisklet [rounds]
set -euo pipefail
bin=$(realpath "${1:?usage: loudness.sh path/to/brisklet [rounds]}")
rounds=${2:-3}
work=$(mktemp -d /tmp/brisklet-bench-loudness.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=32 \
  -f lavfi -i "sine=frequency=220:sample_rate=22050:duration=32,volume=-8dB" -ac 1 \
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
       "detected_language": "en", "duration_ms": 32000, "audio_start_offset_ms": 0, "revision": "r0"}
open(f"{work}/users/local/history/talk.json", "w").write(json.dumps(rec, indent=2) + "\n")
PY

BIN="$bin" WORK="$work" ROUNDS="$rounds" python3 - <<'PY'
import json, os, re, signal, statistics, subprocess, threading, time, urllib.request
bin, work, rounds = os.environ["BIN"], os.environ["WORK"], int(os.environ["ROUNDS"])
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

def call(m, a):
    req = urllib.request.Request(f"{base}/__bridge/call/{m}", data=json.dumps(a).encode(),
                                 headers={"X-Brisklet-Token": token, "Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=600) as r:
        return json.load(r)

cues = [{"startMs": s, "endMs": s + 1800, "text": f"caption number {s // 2000}"} for s in range(0, 30000, 2000)]
def render(loudness):
    job = {"historyRecordId": "talk", "sourceFilePath": f"{work}/talk.mp4", "platforms": ["tiktok"],
           "loudness": loudness, "ranges": [{"startMs": 1000, "endMs": 31000, "burnSubtitles": True, "subtitleCues": cues}]}
    before = set(re.findall(r'"([^"]+\.mp4)"', json.dumps(call("ListCutsForHistory", ["talk"]))))
    t = time.monotonic()
    answer = call("StartCutJob", [job])
    if "result" not in answer:
        raise SystemExit(f"StartCutJob: {answer}")
    while answer["result"] in json.dumps(call("ListRunningJobs", [])):
        time.sleep(0.05)
    secs = time.monotonic() - t
    listed = call("ListCutsForHistory", ["talk"])
    clips = [c for c in re.findall(r'"([^"]+\.mp4)"', json.dumps(listed)) if c not in before]
    loud = ""
    if clips:
        out = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", clips[0], "-vn", "-af",
                              "ebur128=peak=true:framelog=verbose", "-f", "null", "-"], capture_output=True, text=True).stderr
        i = re.findall(r"I:\s+(-?[\d.inf]+) LUFS", out)
        p = re.findall(r"Peak:\s+(-?[\d.inf]+) dBFS", out)
        loud = f"I {i[-1] if i else '?'} LUFS, TP {p[-1] if p else '?'} dBTP"
    return secs, loud

times = {"-14": [], "off": []}
try:
    for r in range(rounds):
        for mode in ("-14", "off") if r % 2 == 0 else ("off", "-14"):
            secs, loud = render(mode)
            times[mode].append(secs)
            print(f"round {r + 1} loudness {mode:4}  {secs:6.2f} s  {loud}", flush=True)
finally:
    os.killpg(server.pid, signal.SIGKILL)
    server.wait()
on, off = statistics.median(times["-14"]), statistics.median(times["off"])
print(f"median with even loudness {on:.2f} s, without {off:.2f} s, ratio {on / off:.3f} (goal <= 1.05)")
PY
