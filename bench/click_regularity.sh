#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Click timing and CPU of the real program (build/ritmolek) beside a peer metronome (gtick), in
# one run: a private PulseAudio with two null sinks, the program reading at the rate (started by
# Space under a virtual X server) into one and gtick at the same rate into the other, both
# monitors recorded with stamps on the monotonic clock; then the intervals between onsets and the
# CPU share and wake-ups of both programs, all threads, over the same seconds.
#   bench/click_regularity.sh [build-dir] [seconds] [bpm]
# PLAYER=grid plays the real click player alone on an exact beat grid (bench_click_grid play)
# instead, so each click is also compared with its beat. HOG=N runs N busy loops beside it,
# STRESS=N `stress-ng --cpu N`; under `taskset -c LIST` everything it starts (the sound server,
# the programs, the load) shares those cores only, so a loaded run leaves the rest of the machine
# alone;
# PEER=0 leaves gtick out; RESTART_EVERY=N (grid) readies the output afresh every N beats (the
# first click of a Start) and FIRST_NOW=1 (grid) asks for that click at once, due the moment the
# output is readied, as a Start does; KEEP=dir keeps the recordings; OFFSET=ms sets the
# program's sound offset (the intervals are then still the beat's).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
bpm=${3:-240}
here=$(cd "$(dirname "$0")" && pwd)
keep=${KEEP:+$(mkdir -p "$KEEP" && cd "$KEEP" && pwd)}
grid=$build/bench_click_grid
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
work=$peer_work

player=${PLAYER:-program}
peer_pulse prog peer
total=$((seconds + 8))
"$grid" record --device prog.monitor --seconds "$total" --out "$work/prog" 2>/dev/null &
rec_prog=$!
peer_pids+=($rec_prog)
peer_xvfb
gtick_pid=
if [ "${PEER:-1}" != 0 ]; then
    "$grid" record --device peer.monitor --seconds "$total" --out "$work/peer" 2>/dev/null &
    rec_peer=$!
    peer_pids+=($rec_peer)
    peer_gtick "$bpm" peer
fi
for _ in $(seq "${HOG:-0}"); do
    bash -c 'while :; do :; done' &
    peer_pids+=($!)
done
if [ "${STRESS:-0}" != 0 ]; then
    stress-ng --cpu "$STRESS" --quiet &
    peer_pids+=($!)
fi
sleep 1

if [ "$player" = program ]; then
    prog_book
    prog_settings 0 "$bpm"
    prog_start "$build" prog
    prog_wait_stream yes
    prog_key space
    prog_wait_stream no
    play_pid=$prog_pid
    name="ritmolek, reading"
else
    # The player readies its output 2.5 s before the first beat: an idle null sink has rendered
    # up to 2 s of silence ahead and starts a new stream only after it.
    PULSE_SINK=prog "$grid" play --bpm "$bpm" --seconds "$seconds" --warmup 2500 --lead 100 \
        ${RESTART_EVERY:+--restart-every "$RESTART_EVERY"} ${FIRST_NOW:+--first-now} --log "$work/beats.txt" \
        >"$work/grid.txt" &
    play_pid=$!
    peer_pids+=($play_pid)
    name="click player (bench_click_grid), clicking"
    sleep 2.5
fi
[ -n "$gtick_pid" ] && peer_gtick_toggle
sleep 1
measure=$((seconds - 2))
g0=$(peer_usage "$play_pid")
[ -n "$gtick_pid" ] && t0=$(peer_usage "$gtick_pid")
sleep "$measure"
g1=$(peer_usage "$play_pid")
[ -n "$gtick_pid" ] && t1=$(peer_usage "$gtick_pid")
if [ "$player" = program ]; then
    sleep 1
    prog_key space
    prog_wait_stream yes
    prog_key ctrl+q
    wait "$prog_pid" || true
else
    wait "$play_pid" || true
fi
sleep 2
[ -n "$gtick_pid" ] && kill "$gtick_pid"
kill -INT "$rec_prog" ${rec_peer:-} 2>/dev/null || true
wait "$rec_prog" ${rec_peer:-} 2>/dev/null || true

[ -n "$keep" ] && cp "$work"/*.raw "$work"/*.times "$keep"/
echo "=== $bpm bpm, $seconds s, ${HOG:-0} busy loops and stress-ng --cpu ${STRESS:-0} beside it, on cores $(taskset -pc $$ | sed 's/.*: //')"
[ "$player" = grid ] && cat "$work/grid.txt"
peer_share "$name" "$g0" "$g1" "$measure"
[ -n "$gtick_pid" ] && peer_share "gtick, clicking" "$t0" "$t1" "$measure"
if [ "$player" = program ]; then
    python3 "$here/click_onsets.py" "$work/prog.raw" "$work/prog.times" - "$bpm" ritmolek
else
    python3 "$here/click_onsets.py" "$work/prog.raw" "$work/prog.times" "$work/beats.txt" \
        "$bpm" "click player"
fi
[ -n "$gtick_pid" ] &&
    python3 "$here/click_onsets.py" "$work/peer.raw" "$work/peer.times" - "$bpm" gtick
true
