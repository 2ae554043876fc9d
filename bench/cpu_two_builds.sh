#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU share of one core (all threads, from the scheduler's own nanosecond counts) of two builds of
# the program reading at the same time, page or scrolling mode, each with its real click player,
# on one virtual X server and one private PulseAudio: whatever else loads the machine loads both
# over the very same seconds, so their ratio holds where separate runs scatter by a fifth. The
# windows swap places every round. Prints each round and the median ratio.
#   bench/cpu_two_builds.sh BASELINE-BUILD BUILD [seconds] [rounds] [mode: 0 page, 1 scroll] [bpm]
# MODE_B gives B another mode (one build against itself: scrolling beside page mode), ENV_B more
# of its environment (QT_SCALE_FACTOR=2: a 200 % screen beside 100 %); the
# window's size and font come from PROG_INTERFEIS and PROG_INI_TAIL (bench/peer_env.sh), the
# screen's from PEER_SCREEN, the second window's place from SECOND_X. GTICK=1 has gtick click at
# the same rate over the same seconds too, and prints each build against it.
set -euo pipefail
[ $# -ge 2 ] || {
    sed -n '2,7p' "$0"
    exit 2
}
base=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
seconds=${3:-20}
rounds=${4:-4}
mode=${5:-0}
bpm=${6:-120}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
peer_pulse bench peer
peer_xvfb
if [ "${GTICK:-0}" = 1 ]; then
    peer_gtick "$bpm" peer
    peer_gtick_toggle
fi

# cpu_ns PID: the time all its threads ran, in ns.
cpu_ns() {
    local sum=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        sum=$((sum + $(cut -d' ' -f1 "$t")))
    done
    echo "$sum"
}

# start_build NAME BUILD X: the program from its own folder (its own settings and history), its
# window at X; sets prog_pid and prog_win.
start_build() {
    prog_dir=$peer_work/$1
    prog_book
    prog_settings "${4:-$mode}" "$bpm"
    PROG_ENV=${5:-} prog_start "$2" bench
    DISPLAY=$peer_display xdotool windowmove "$prog_win" "$3" 0
    prog_wait_stream yes
}

# use PID WIN: the program the prog_ helpers act on.
use() {
    prog_pid=$1
    prog_win=$2
}

echo "=== $bpm bpm, mode $mode, $seconds s a round; A $base, B $new"
ratios=() gtick_a=() gtick_b=()
for r in $(seq "$rounds"); do
    x2=${SECOND_X:-640} # where the second window goes: past the first
    if [ $((r % 2)) = 1 ]; then xa=0 xb=$x2; else xa=$x2 xb=0; fi
    start_build a "$base" "$xa"
    pa=$prog_pid wa=$prog_win
    start_build b "$new" "$xb" "${MODE_B:-$mode}" "${ENV_B:-}"
    pb=$prog_pid wb=$prog_win
    for p in "$pa $wa" "$pb $wb"; do
        # shellcheck disable=SC2086
        use $p
        prog_key space
        prog_wait_stream no
    done
    sleep 2
    a0=$(cpu_ns "$pa") b0=$(cpu_ns "$pb") g0=$(cpu_ns "${gtick_pid:-$$}")
    sleep "$seconds"
    a1=$(cpu_ns "$pa") b1=$(cpu_ns "$pb") g1=$(cpu_ns "${gtick_pid:-$$}")
    if [ -n "${gtick_pid:-}" ]; then
        awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v g=$((g1 - g0)) -v s="$seconds" -v r="$r" 'BEGIN {
            printf "round %d: gtick %.3f %% of one core, A/gtick %.3f, B/gtick %.3f\n", r, g / s / 1e7, a / g, b / g }'
        gtick_a+=("$(awk -v a=$((a1 - a0)) -v g=$((g1 - g0)) 'BEGIN { printf "%.3f", a / g }')")
        gtick_b+=("$(awk -v b=$((b1 - b0)) -v g=$((g1 - g0)) 'BEGIN { printf "%.3f", b / g }')")
    fi
    line=$(awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v s="$seconds" -v r="$r" 'BEGIN {
        printf "round %d: A %.3f %%, B %.3f %% of one core, B/A %.3f", r, a / s / 1e7, b / s / 1e7, b / a }')
    echo "$line"
    ratios+=("${line##* }")
    for p in "$pa $wa" "$pb $wb"; do
        # shellcheck disable=SC2086
        use $p
        prog_key ctrl+q
        wait "$prog_pid" || true
    done
done
median() {
    printf '%s\n' "${@:2}" | sort -n | awk -v n="$1" '{ v[NR] = $1 } END {
        printf "median %s over %d rounds: %.3f\n", n, NR, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median B/A "${ratios[@]}"
if [ -n "${gtick_pid:-}" ]; then
    median A/gtick "${gtick_a[@]}"
    median B/gtick "${gtick_b[@]}"
fi
