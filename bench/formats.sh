#!/usr/bin/env bash
# Four output shapes of one captioned 30 s clip with a 2 s removal: the real program (one
# StartCutJob with formats 9:16, 4:5, 1:1 and 16:9 on a fresh server) against four hand-written
# ffmpeg commands that draw the same four clips (cut, join, frame, caption, same encoder
# settings), run one after the other. Prints both wall times and their ratio (goal: at most 1.05).
# Usage: bash bench/formats.sh path/to/brisklet
set -euo pipefail
bin=$(realpath "${1:?usage: formats.sh path/to/brisklet}")
work=$(mktemp -d /tmp/brisklet-bench-formats.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=40 \
  -f lavfi -i sine=frequency=440:duration=40 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac talk.mp4
mkdir -p users/local/history out hand
echo '{}' > config.local.json
printf '{"output_path": "%s"}' "$work/out" > users/local/config.json

BIN="$bin" WORK="$work" python3 - <<'PY'
import json, os, re, signal, subprocess, threading, time, urllib.request
bin, work = os.environ["BIN"], os.environ["WORK"]
video = f"{work}/talk.mp4"
text = "FOUR SHAPES ONE CUT"
cues = [{"startMs": s, "endMs": s + 2500, "text": text} for s in range(0, 30000, 3000)]
job = {"sourceFilePath": video, "platforms": ["tiktok"], "formats": ["9:16", "4:5", "1:1", "16:9"],
       "ranges": [{"startMs": 0, "endMs": 32000, "burnSubtitles": True,
                   "removalIntervals": [{"startMs": 10000, "endMs": 12000}], "subtitleCues": cues}]}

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

t = time.monotonic()
answer = call("StartCutJob", [job])
if "result" not in answer:
    raise SystemExit(f"StartCutJob: {answer}")
while answer["result"] in json.dumps(call("ListRunningJobs", [])):
    time.sleep(0.05)
program = time.monotonic() - t
os.killpg(server.pid, signal.SIGKILL)
server.wait()
clips = sorted(str(p) for p in __import__("pathlib").Path(f"{work}/out").rglob("*.mp4"))
if len(clips) != 4:
    raise SystemExit(f"expected four clips, found {clips}")

# The same clips by hand: kept spans joined, scaled to cover and cropped at the centre, one
# caption line per cue near the bottom, the program's encoder settings.
shapes = [(1080, 1920), (1080, 1350), (1080, 1080), (1920, 1080)]
font = subprocess.check_output(["fc-match", "-f", "%{file}", "DejaVu Sans:bold"], text=True)
def caption_chain(h):
    parts = []
    for c in cues:
        s = c["startMs"] / 1000
        parts.append(f"drawtext=fontfile='{font}':text='{text}':fontsize=64:fontcolor=yellow:bordercolor=black:"
                     f"borderw=4:x=(w-text_w)/2:y=h-text_h-{round(h * 0.08)}:enable='between(t,{s},{s + 2.5})'")
    return ",".join(parts)
t = time.monotonic()
for w, h in shapes:
    graph = ("[0:v]trim=0:10,setpts=PTS-STARTPTS[v0];[0:a]atrim=0:10,asetpts=PTS-STARTPTS[a0];"
             "[0:v]trim=12:32,setpts=PTS-STARTPTS[v1];[0:a]atrim=12:32,asetpts=PTS-STARTPTS[a1];"
             "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vj][aout];"
             f"[vj]scale={w}:{h}:force_original_aspect_ratio=increase,crop={w}:{h},{caption_chain(h)}[vout]")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", video, "-t", "32",
                    "-filter_complex", graph, "-map", "[vout]", "-map", "[aout]", "-c:v", "libx264",
                    "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    "-movflags", "+faststart", f"{work}/hand/{w}x{h}.mp4"], check=True)
hand = time.monotonic() - t
print(f"brisklet, four formats     {program:7.2f} s")
print(f"hand-written ffmpeg, four  {hand:7.2f} s")
print(f"ratio                      {program / hand:7.3f}  (goal <= 1.05)")
PY
