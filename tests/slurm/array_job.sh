#!/usr/bin/env bash
# A cluster run on Slurm: a single-node cluster of its own (munged, slurmctld and slurmd in the
# foreground, a generated munge key, state and logs in a scratch folder, ports chosen free), then
# `sbatch --array=0-2` of `brisklet batch --shard K/3` over three generated talks with the
# whisper-cli stand-in and the offline suggester; checks the three reports and their clips.
# Runs as root or as a user: the daemons run as whoever starts them.
# Usage: tests/slurm/array_job.sh [build-dir]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in munged mungekey slurmctld slurmd sbatch sinfo; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (make deps installs slurm-wlm and munge)"; exit 1; }
done
WORK=$(mktemp -d /tmp/brisklet-slurm-XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2> /dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  tail -n 20 "$WORK"/log/* "$WORK"/job-*.txt 2> /dev/null || true
  exit 1
}
started=$SECONDS

source "$HERE/../batch/talks.sh"
make_talk talk1.mp4 220 & make_talk talk2.mp4 330 & make_talk talk3.mp4 440 & wait
write_recogniser

# munge with a key of its own.
mkdir -p "$WORK/munge" "$WORK/state" "$WORK/spool" "$WORK/log"
mungekey --create --keyfile="$WORK/munge/munge.key" --bits=1024 --force
munged --foreground --force --socket="$WORK/munge/munge.sock" --key-file="$WORK/munge/munge.key" \
  --pid-file="$WORK/munge/munged.pid" --log-file="$WORK/log/munged.log" --seed-file="$WORK/munge/seed" \
  > "$WORK/log/munged.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do [ -S "$WORK/munge/munge.sock" ] && break; sleep 0.1; done

# Slurm on this node only, as the user running the test.
read -r CTLD_PORT SLURMD_PORT < <(python3 -c '
import socket
ports = []
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0)); ports.append(s.getsockname()[1])
print(*ports)')
NODE=$(hostname -s)
export SLURM_CONF="$WORK/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=brisklet
SlurmctldHost=$NODE(127.0.0.1)
SlurmctldPort=$CTLD_PORT
SlurmdPort=$SLURMD_PORT
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$WORK/munge/munge.sock
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/log/slurmctld.log
SlurmdLogFile=$WORK/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=$NODE NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i -f "$SLURM_CONF" > "$WORK/log/slurmctld.out" 2>&1 &
PIDS+=($!)
slurmd -D -f "$SLURM_CONF" > "$WORK/log/slurmd.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 150); do sinfo -h -o %T 2> /dev/null | grep -q idle && break; sleep 0.2; done
sinfo -h -o %T | grep -q idle || fail "the node never became idle"

# The array job, as the README shows it.
cat > "$WORK/clips.sbatch" <<JOB
#!/bin/bash
#SBATCH --job-name=brisklet-clips
#SBATCH --array=0-2
#SBATCH --cpus-per-task=1
#SBATCH --output=$WORK/job-%a.txt
export BRISKLET_RENDER_WORKERS=1
exec "$BUILD/brisklet" batch --shard "\$SLURM_ARRAY_TASK_ID/3" --max-clips 1 --platforms instagram \\
  --output "$WORK/out" "$WORK/videos"
JOB
sbatch --wait --chdir="$WORK" "$WORK/clips.sbatch" > "$WORK/sbatch.txt" 2>&1 || fail "sbatch: $(cat "$WORK/sbatch.txt")"

python3 - "$WORK/out" <<'PY' || fail "reports"
import json, os, subprocess, sys
out = sys.argv[1]
sources = []
for k in range(3):
    r = json.load(open(f"{out}/batch-report-{k}-of-3.json"))
    assert r["shard"] == f"{k}/3" and r["failed"] == 0 and len(r["videos"]) == 1, r
    v = r["videos"][0]
    sources.append(os.path.basename(v["source"]))
    assert v["status"] == "ok" and len(v["clips"]) == 1, v
    size = subprocess.check_output(["ffprobe", "-v", "quiet", "-select_streams", "v:0", "-show_entries",
                                    "stream=width,height", "-of", "csv=p=0", v["clips"][0]["file"]]).decode().strip()
    assert size == "1080,1920", size
assert sorted(sources) == ["talk1.mp4", "talk2.mp4", "talk3.mp4"], sources
PY
echo "slurm_array: ok in $((SECONDS - started)) s"
