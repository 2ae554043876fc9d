#!/usr/bin/env bash
# The first click of each Start of the real program (build/ritmolek) against the Start itself:
# a private PulseAudio with a null sink whose monitor is recorded with stamps on the monotonic
# clock, the program under a virtual X server started and stopped by Space again and again. Each
# run's start time comes from the program's run history (the wall clock, in ms, at the Start; its
# first beat is that moment), turned into the monotonic clock by the offset between the clocks
# read here. Prints, for each Start, the first click's delay after it and the second click's
# delay after its beat one interval later. Good to about a millisecond (the stored ms).
#   bench/first_click.sh [build-dir] [starts] [bpm]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
starts=${2:-10}
bpm=${3:-120}
here=$(cd "$(dirname "$0")" && pwd)
grid=$build/bench_click_grid
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
work=$peer_work

peer_pulse prog
peer_xvfb
"$grid" record --device prog.monitor --seconds $((starts * 14 + 30)) --out "$work/prog" 2>/dev/null &
rec=$!
peer_pids+=($rec)
prog_book
OFFSET=0 prog_settings 0 "$bpm" # the clicks are measured against their beats
prog_start "$build" prog
prog_wait_stream yes
sleep 3
for _ in $(seq "$starts"); do
    prog_key space
    prog_wait_stream no
    sleep 11 # the history keeps runs of 10 s and more
    prog_key space
    prog_wait_stream yes
    sleep 2
done
prog_key ctrl+q
wait "$prog_pid" || true
offset=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_REALTIME) - time.clock_gettime_ns(time.CLOCK_MONOTONIC))')
sleep 1
kill -INT "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true
python3 "$here/first_click.py" "$work/prog.raw" "$work/prog.times" "$prog_dir"/*.sqlite "$offset" "$bpm"
