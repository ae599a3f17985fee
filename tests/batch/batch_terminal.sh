#!/usr/bin/env bash
# `brisklet batch` on a terminal (a pseudo-terminal driven by python3): the bars stay clean of log
# lines unless --verbose, they still show on the terminal when the error stream goes to a file
# (which gets plain lines and the log, no terminal codes), Ctrl-C reports the video in hand once,
# as interrupted, and a folder without videos is named and fails.
# Usage: tests/batch/batch_terminal.sh [build-dir]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d /tmp/brisklet-batch-tty-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "$0")/talks.sh"
fail() { echo "FAIL: $*"; exit 1; }

make_talk talk1.mp4 220
write_recogniser
mkdir -p "$WORK/empty"

# on_terminal TRANSCRIPT ERRFILE|- INTERRUPT(0|1) CMD...: runs CMD with a pseudo-terminal as its
# controlling terminal and standard input and output; its error stream goes to ERRFILE, or to the
# terminal with "-". With INTERRUPT=1 it types Ctrl-C once the recogniser stand-in runs. Everything
# the terminal showed goes to TRANSCRIPT; the exit code is CMD's.
on_terminal() {
  python3 - "$WORK" "$@" <<'PY'
import os, pty, select, subprocess, sys
work, transcript, errfile, interrupt, *cmd = sys.argv[1:]
pid, master = pty.fork()
if pid == 0:
    if errfile != "-":
        fd = os.open(errfile, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 2)
    os.execv(cmd[0], cmd)
seen, sent = b"", interrupt != "1"
while True:
    if not sent and subprocess.run(["pgrep", "-f", "fake_whisper_cli.*" + work], capture_output=True).returncode == 0:
        os.write(master, b"\x03")
        sent = True
    if not select.select([master], [], [], 0.1 if not sent else None)[0]:
        continue
    try:
        chunk = os.read(master, 4096)
    except OSError:  # the child closed the terminal
        break
    if not chunk:
        break
    seen += chunk
_, status = os.waitpid(pid, 0)
open(transcript, "wb").write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
PY
}

BATCH=("$BUILD/brisklet" batch --max-clips 1 --platforms instagram --output "$WORK/out")
has() { grep -qF -- "$2" "$1"; }

# Error stream on the terminal: bars and outcomes, no log records or ffmpeg command lines.
on_terminal "$WORK/tty1.txt" - 0 "${BATCH[@]}" "$WORK/videos" || fail "run exited $?: $(cat -v "$WORK/tty1.txt")"
has "$WORK/tty1.txt" $'\r\033[K[1/1] talk1.mp4 render' || fail "no bars: $(cat -v "$WORK/tty1.txt")"
has "$WORK/tty1.txt" "talk1.mp4: 1 clip" || fail "no outcome: $(cat -v "$WORK/tty1.txt")"
! grep -qE "level=INFO|ffmpeg .*-i " "$WORK/tty1.txt" || fail "log lines between the bars: $(cat -v "$WORK/tty1.txt")"

# --verbose brings the log onto the terminal.
on_terminal "$WORK/tty2.txt" - 0 "${BATCH[@]}" --force --verbose "$WORK/videos" || fail "verbose run exited $?"
has "$WORK/tty2.txt" "level=INFO" || fail "--verbose shows no log: $(cat -v "$WORK/tty2.txt")"

# Error stream to a file: the bars still on the terminal; the file gets plain lines and the log.
on_terminal "$WORK/tty3.txt" "$WORK/run3.err" 0 "${BATCH[@]}" --force "$WORK/videos" || fail "run exited $?"
has "$WORK/tty3.txt" $'\r\033[K[1/1] talk1.mp4 render' || fail "no bars with stderr in a file: $(cat -v "$WORK/tty3.txt")"
! grep -q $'\033' "$WORK/run3.err" || fail "terminal codes in the log file: $(cat -v "$WORK/run3.err")"
has "$WORK/run3.err" "level=INFO" || fail "the log file lacks the log: $(cat "$WORK/run3.err")"
has "$WORK/run3.err" "talk1.mp4: 1 clip" || fail "the log file lacks the outcome: $(cat "$WORK/run3.err")"

# Ctrl-C while the recogniser runs: the video is told once, as interrupted, and counted so.
echo '{"mode": "hang", "segments": [{"from": 0, "to": 1000, "text": " Hello."}]}' > "$WORK/hang.json"
set +e
FAKE_WHISPER_SCRIPT="$WORK/hang.json" on_terminal "$WORK/tty4.txt" - 1 "${BATCH[@]}" --force "$WORK/videos"
code=$?
set -e
[ $code -eq 130 ] || fail "interrupted run exited $code: $(cat -v "$WORK/tty4.txt")"
[ "$(grep -c "talk1.mp4:" "$WORK/tty4.txt")" -eq 1 ] || fail "the video is told more than once: $(cat -v "$WORK/tty4.txt")"
has "$WORK/tty4.txt" "talk1.mp4: interrupted" || fail "not told as interrupted: $(cat -v "$WORK/tty4.txt")"
has "$WORK/tty4.txt" "interrupted: 0 succeeded, 0 failed, 0 skipped, 1 interrupted" || fail "counts: $(cat -v "$WORK/tty4.txt")"
[ "$(json_get "$WORK/out/batch-report.json" '(d["failed"], d["interruptedVideos"], d["videos"][0]["status"])')" = \
  "(0, 1, 'interrupted')" ] || fail "report: $(cat "$WORK/out/batch-report.json")"

# A folder without videos is named, and the run fails.
set +e
"$BUILD/brisklet" batch --output "$WORK/out" "$WORK/empty" > /dev/null 2> "$WORK/empty.err"; code=$?
set -e
[ $code -eq 1 ] || fail "empty folder exited $code"
has "$WORK/empty.err" "no video found in $WORK/empty" || fail "empty folder: $(cat "$WORK/empty.err")"
echo "batch_terminal: ok"
