#!/usr/bin/env bash
# CPU share of one core (all threads) with the real click player and a sound server running: a
# private PulseAudio with null sinks and a virtual X server. Measures the program reading in page
# and scrolling mode (bench_beat --audio), the click player alone, idle and clicking
# (bench_click_grid), and gtick over the same seconds beside each: clicking at the same rate
# beside the clicking runs, stopped beside the idle one.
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

# beside NAME COMMAND...: runs the command, then prints gtick's share over the same time.
beside() {
    local name=$1 t0 t1 start
    shift
    t0=$(peer_usage "$gtick_pid")
    start=$EPOCHREALTIME
    "$@"
    t1=$(peer_usage "$gtick_pid")
    peer_share "  gtick beside it, $name" "$t0" "$t1" \
        "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}')"
}

echo "=== $bpm bpm, $seconds s a run"
peer_gtick_toggle # gtick clicks
sleep 1
for mode in page scroll; do
    beside clicking env DISPLAY="$peer_display" QT_QPA_PLATFORM=xcb PULSE_SINK=bench \
        "$build/bench_beat" --audio --cpu "$seconds" --bpm "$bpm" --mode "$mode" 2>/dev/null
done
beside clicking env PULSE_SINK=bench "$build/bench_click_grid" play --bpm "$bpm" \
    --seconds "$seconds" --warmup 2500 | sed 's/^active/click player alone, active/'
peer_gtick_toggle # gtick stops
sleep 1
beside stopped env PULSE_SINK=bench "$build/bench_click_grid" idle --seconds "$seconds" |
    sed 's/^idle/click player alone, opened and inactive/'
