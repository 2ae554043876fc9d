#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The first clicks of each Start of the real program (build/ritmolek), beside gtick started and
# stopped in the same moments: a private PulseAudio with a null sink for each, both monitors
# recorded with stamps on the monotonic clock, the program under a virtual X server started and
# stopped by Space again and again. For each Start: the first four clicks' distance from the grid
# the run's clicks keep from its second second on, the beats without a click, the clicks cut and
# the key to the first sound; for the program also each first click's delay after its Start,
# from the run history (which keeps runs of 10 s and more).
#   bench/first_click.sh [build-dir] [starts] [bpm]
# RUN_S=s: each run's length (11; shorter runs are not in the history, so there is no delay after
# the Start); PEER=0 leaves gtick out; KEEP=dir keeps the recordings. With strace, each first
# click is also measured from the moment the beat timer was armed, to the µs.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
starts=${2:-10}
bpm=${3:-120}
run_s=${RUN_S:-11}
here=$(cd "$(dirname "$0")" && pwd)
keep=${KEEP:+$(mkdir -p "$KEEP" && cd "$KEEP" && pwd)}
grid=$build/bench_click_grid
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
work=$peer_work
peer=${PEER:-1}

peer_pulse prog peer
peer_xvfb
total=$((starts * (run_s + 4) + 30))
"$grid" record --device prog.monitor --seconds "$total" --out "$work/prog" 2>/dev/null &
rec=$!
peer_pids+=($rec)
if [ "$peer" != 0 ]; then
    "$grid" record --device peer.monitor --seconds "$total" --out "$work/peer" 2>/dev/null &
    rec_peer=$!
    peer_pids+=($rec_peer)
    peer_gtick "$bpm" peer
fi
prog_book
OFFSET=0 prog_settings 0 "$bpm" # the clicks are measured against their beats
# The beat timer's countdown is the first beat's scheduled time: its arming is traced, and the
# first click is measured from it (the run history keeps whole ms only).
arms=
if command -v strace >/dev/null; then
    arms=$work/arms.txt
    PROG_WRAP="strace -f -qq --seccomp-bpf -e trace=timerfd_settime -e signal=none -ttt -o $arms" \
        prog_start "$build" prog
else
    prog_start "$build" prog
fi
prog_wait_stream yes
sleep 3
now_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }
for _ in $(seq "$starts"); do
    now_ns >>"$work/keys.txt"
    prog_key space
    [ "$peer" != 0 ] && peer_gtick_toggle
    prog_wait_stream no
    sleep "$run_s"
    prog_key space
    [ "$peer" != 0 ] && peer_gtick_toggle
    prog_wait_stream yes
    sleep 2
done
prog_key ctrl+q
wait "$prog_pid" 2>/dev/null || true
# Under the tracer the program is not this shell's child.
while kill -0 "$prog_pid" 2>/dev/null; do sleep 0.1; done
offset=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_REALTIME) - time.clock_gettime_ns(time.CLOCK_MONOTONIC))')
sleep 1
[ -n "${gtick_pid:-}" ] && kill "$gtick_pid"
kill -INT "$rec" ${rec_peer:-} 2>/dev/null || true
wait "$rec" ${rec_peer:-} 2>/dev/null || true
history=()
[ "$run_s" -ge 10 ] && history=("$prog_dir"/*.sqlite "$offset")
ARMS=$arms OFFSET_NS=$offset python3 "$here/first_click.py" "$bpm" ritmolek "$work/prog" \
    "$work/keys.txt" "${history[@]}"
[ "$peer" != 0 ] && python3 "$here/first_click.py" "$bpm" gtick "$work/peer" "$work/keys.txt"
[ -n "$keep" ] && cp "$work"/*.raw "$work"/*.times "$work/keys.txt" ${arms:+"$arms"} "$keep"/
true
