#!/usr/bin/env bash
# Click timing and CPU of the real click player beside a peer metronome (gtick), in one run:
# a private PulseAudio with two null sinks, the player's clicks on an exact beat grid into one
# (bench_click_grid play) and gtick at the same rate into the other, both monitors recorded with
# stamps on the monotonic clock; then the intervals between onsets, each click against its beat,
# and the CPU share and wake-ups of both programs, all threads, over the same seconds.
#   bench/click_regularity.sh [build-dir] [seconds] [bpm]
# HOG=N runs N busy loops beside it; PEER=0 leaves gtick out; RESTART_EVERY=N readies the output
# afresh every N beats (the first click of a Start); KEEP=dir keeps the recordings.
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

peer_pulse prog peer
total=$((seconds + 8))
"$grid" record --device prog.monitor --seconds "$total" --out "$work/prog" 2>/dev/null &
rec_prog=$!
peer_pids+=($rec_prog)
gtick_pid=
if [ "${PEER:-1}" != 0 ]; then
    "$grid" record --device peer.monitor --seconds "$total" --out "$work/peer" 2>/dev/null &
    rec_peer=$!
    peer_pids+=($rec_peer)
    peer_xvfb
    peer_gtick "$bpm" peer
fi
for _ in $(seq "${HOG:-0}"); do
    bash -c 'while :; do :; done' &
    peer_pids+=($!)
done
sleep 1

# The player readies its output 2.5 s before the first beat: an idle null sink has rendered
# up to 2 s of silence ahead and starts a new stream only after it.
PULSE_SINK=prog "$grid" play --bpm "$bpm" --seconds "$seconds" --warmup 2500 --lead 100 \
    ${RESTART_EVERY:+--restart-every "$RESTART_EVERY"} --log "$work/beats.txt" >"$work/grid.txt" &
grid_pid=$!
peer_pids+=($grid_pid)
sleep 2.5
[ -n "$gtick_pid" ] && peer_gtick_toggle
sleep 1
measure=$((seconds - 2))
g0=$(peer_usage "$grid_pid")
[ -n "$gtick_pid" ] && t0=$(peer_usage "$gtick_pid")
sleep "$measure"
g1=$(peer_usage "$grid_pid")
[ -n "$gtick_pid" ] && t1=$(peer_usage "$gtick_pid")
wait "$grid_pid" || true
sleep 2
[ -n "$gtick_pid" ] && kill "$gtick_pid"
kill -INT "$rec_prog" ${rec_peer:-} 2>/dev/null || true
wait "$rec_prog" ${rec_peer:-} 2>/dev/null || true

echo "=== $bpm bpm, $seconds s, ${HOG:-0} busy loops beside it"
cat "$work/grid.txt"
peer_share "click player (bench_click_grid), clicking" "$g0" "$g1" "$measure"
[ -n "$gtick_pid" ] && peer_share "gtick, clicking" "$t0" "$t1" "$measure"
python3 "$here/click_onsets.py" "$work/prog.raw" "$work/prog.times" "$work/beats.txt" "$bpm" \
    "click player"
[ -n "$gtick_pid" ] &&
    python3 "$here/click_onsets.py" "$work/peer.raw" "$work/peer.times" - "$bpm" gtick
[ -n "$keep" ] && cp "$work"/*.raw "$work"/*.times "$work"/beats.txt "$keep"/
true
