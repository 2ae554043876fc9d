#!/usr/bin/env bash
# Click regularity: plays the real click at every beat into a PulseAudio null sink of its own,
# records the sink's monitor, and prints the spread of the intervals between click onsets and
# the delay from each beat to its onset.
#   bench/click_regularity.sh [build-dir] [beats] [bpm]
set -euo pipefail
build=${1:-build}
beats=${2:-200}
bpm=${3:-500}
here=$(cd "$(dirname "$0")" && pwd)
bench=$(cd "$build" && pwd)/bench_beat

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export HOME=$work

cleanup() {
    [ -n "${rec_pid:-}" ] && kill "$rec_pid" 2>/dev/null || true
    pulseaudio --kill 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

pulseaudio --start -n --exit-idle-time=-1 --disallow-exit \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=bench rate=44100" 2>/dev/null
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink bench

# The recording's first sample is taken as the moment parec starts (monotonic clock).
python3 - "$work" <<'PY' &
import os, subprocess, sys, time
work = sys.argv[1]
with open(os.path.join(work, "rec.raw"), "wb") as out:
    t0 = time.monotonic_ns()
    p = subprocess.Popen(["parec", "-d", "bench.monitor", "--format=s16le", "--rate=44100",
                          "--channels=1", "--latency-msec=5"], stdout=out)
    open(os.path.join(work, "rec.start"), "w").write(str(t0))
    p.wait()
PY
rec_pid=$!
sleep 1

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --audio --beats "$beats" --bpm "$bpm" \
    --log "$work/beats.txt" 2>/dev/null
sleep 3
pkill -P "$rec_pid" parec 2>/dev/null || true
wait "$rec_pid" 2>/dev/null || true
rec_pid=

[ -n "${KEEP:-}" ] && cp "$work"/rec.raw "$work"/rec.start "$work"/beats.txt "$KEEP"/
python3 "$here/click_onsets.py" "$work/rec.raw" "$work/rec.start" "$work/beats.txt" "$bpm"
