#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU share of one core (all threads) and wake-ups of the real program (build/ritmolek) with its
# real click player and a sound server running, beside gtick in the same run: a private
# PulseAudio with null sinks, a virtual X server, the program driven by keys as a user drives it.
# States, each measured over the same seconds as gtick beside it:
#   fresh    started with a book, never reading (after the start-up swing of the dial rests)
#   page     reading in page mode, click on (Space starts)
#   stopped  after a start and a stop (Space twice), click on
#   scroll   reading in scrolling mode (a second start of the program with that mode saved)
# Each state is checked before it is measured: the program's playback stream is corked while
# stopped and playing while reading, as the sound server lists it.
#   bench/cpu_share.sh [build-dir] [seconds] [bpm]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
bpm=${3:-120}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT

peer_pulse bench peer
peer_xvfb
peer_gtick "$bpm" peer

# measure NAME GTICK_STATE: the program and gtick over the same seconds.
measure() {
    local p0 p1 t0 t1
    p0=$(peer_usage "$prog_pid")
    t0=$(peer_usage "$gtick_pid")
    sleep "$seconds"
    p1=$(peer_usage "$prog_pid")
    t1=$(peer_usage "$gtick_pid")
    peer_share "ritmolek, $1" "$p0" "$p1" "$seconds"
    peer_share "  gtick beside it, $2" "$t0" "$t1" "$seconds"
}

echo "=== $bpm bpm, $seconds s a state"
prog_book
prog_settings 0 "$bpm"
prog_start "$build" bench
prog_wait_stream yes
sleep 12 # the start-up swing of the dial rests after ten seconds
measure "freshly started, never reading" stopped

peer_gtick_toggle # gtick clicks
prog_key space
prog_wait_stream no
sleep 2
measure "reading, page mode" clicking

prog_key space
prog_wait_stream yes
peer_gtick_toggle # gtick stops
sleep 2
measure "stopped after a start and a stop" stopped

prog_key ctrl+q
wait "$prog_pid" || true
prog_settings 1 "$bpm"
prog_start "$build" bench
prog_wait_stream yes
peer_gtick_toggle # gtick clicks
prog_key space
prog_wait_stream no
sleep 2
measure "reading, scrolling mode" clicking
prog_key space
prog_wait_stream yes
prog_key ctrl+q
wait "$prog_pid" || true
