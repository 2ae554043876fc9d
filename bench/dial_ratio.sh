#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A frame of the dial's swing at device pixel ratios 1, 1.5 and 2, through the picture control
# in a window on a private X server (build/bench_dial, DialSwingFrameInWindow), the ratios in
# turns so that the machine's other load falls on each alike. Prints each round's CPU time per
# frame and, at the end, the medians and their ratios to ratio 1.
# Usage: bench/dial_ratio.sh [rounds] [build dir]
set -euo pipefail
rounds=${1:-5}
build=${2:-build}
bench="$build/bench_dial"
[ -x "$bench" ] || { echo "dial_ratio: $bench missing; build first" >&2; exit 2; }
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# The server picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "dial_ratio: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb
scales=(1 1.5 2)
declare -A times
for ((r = 1; r <= rounds; r++)); do
    line="round $r:"
    for s in "${scales[@]}"; do
        t=$(QT_SCALE_FACTOR=$s "$bench" \
            --benchmark_filter=DialSwingFrameInWindow --benchmark_min_time=1 \
            --benchmark_format=csv 2>/dev/null | awk -F, '/DialSwingFrameInWindow/ {print $4}')
        times[$s]+="$t "
        line+=" x$s ${t} us"
    done
    echo "$line"
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
base=$(echo "${times[1]}" | median)
for s in "${scales[@]}"; do
    m=$(echo "${times[$s]}" | median)
    echo "ratio $s: median $m us of CPU a frame, $(awk -v a="$m" -v b="$base" 'BEGIN {printf "%.2f", a / b}') x ratio 1"
done
