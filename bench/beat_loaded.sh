#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The beat's error (p99 and worst, build/bench_beat: 500 bpm, page mode, 1920 x 1080 at 72 pt,
# composing a screen every few beats) unloaded and beside `stress-ng --cpu N` on the same
# cores, for one or more builds in turns, round after round, on a virtual X server. Run it
# under `taskset -c LIST`: stress-ng and the bench share those cores and nothing else.
#   bench/beat_loaded.sh [rounds] [beats] BUILD...
# STRESS=N sets the workers (15).
set -euo pipefail
[ $# -ge 3 ] || {
    sed -n '2,8p' "$0"
    exit 2
}
rounds=$1
beats=$2
shift 2
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap 'stop_stress; peer_cleanup' EXIT
peer_xvfb
stress_pid=

stop_stress() {
    [ -n "$stress_pid" ] || return 0
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=
}

# start_stress: its workers running before the bench starts.
start_stress() {
    stress-ng --cpu "${STRESS:-15}" --quiet &
    stress_pid=$!
    for _ in $(seq 100); do
        [ "$(pgrep -c -P "$stress_pid" || true)" -ge "${STRESS:-15}" ] && return 0
        sleep 0.1
    done
    echo "stress-ng did not start its workers" >&2
    exit 1
}

# run BUILD: "p99 max" of one bench run.
run() {
    DISPLAY=$peer_display QT_QPA_PLATFORM=xcb "$1/bench_beat" --beats "$beats" 2>/dev/null |
        awk '/^error of each beat/ { print $(NF - 2), $NF }' | tr -d ','
}

echo "=== bench_beat, $beats beats a run, stress-ng --cpu ${STRESS:-15} on cores $(taskset -pc $$ | sed 's/.*: //')"
declare -A p99
for r in $(seq "$rounds"); do
    for i in "${!builds[@]}"; do
        read -r up um <<<"$(run "${builds[$i]}")"
        start_stress
        read -r lp lm <<<"$(run "${builds[$i]}")"
        stop_stress
        echo "round $r, build $i (${builds[$i]}): p99 $up ms unloaded, $lp loaded (worst $um, $lm): loaded/unloaded $(awk -v a="$lp" -v b="$up" 'BEGIN { printf "%.2f", a / b }')"
        p99[$i,u]+="$up " p99[$i,l]+="$lp "
    done
done
for i in "${!builds[@]}"; do
    for s in u l; do
        # shellcheck disable=SC2086 # one value a word
        printf '%s\n' ${p99[$i,$s]} | sort -n | awk -v i="$i" -v s="$s" '{ v[NR] = $1 } END {
            printf "build %d, %s: median p99 %.3f ms over %d rounds\n", i, s == "u" ? "unloaded" : "loaded", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, NR }'
    done
done
