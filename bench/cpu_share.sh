#!/usr/bin/env bash
# CPU share of one core while reading, under a virtual X server, in page and scrolling mode.
#   bench/cpu_share.sh [build-dir] [seconds] [bpm] [display]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
bpm=${3:-120}
display=${4:-:87}
bench=$(cd "$build" && pwd)/bench_beat

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

for mode in page scroll; do
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$bench" --cpu "$seconds" --bpm "$bpm" --mode "$mode" \
        2>/dev/null
done
