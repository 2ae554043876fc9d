#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU share of one core (all threads) of the real program reading in page mode with its click
# on, its dial in sight, then with the window minimised under a window manager (openbox), over
# the same number of seconds each. A dial out of sight should cost nothing. (The metronome panel
# folded: bench/cpu_share.sh, beside gtick, or bench/cpu_two_builds.sh, beside another build,
# with PROG_INTERFEIS=PanelMetranom=0.)
#   bench/cpu_out_of_sight.sh [build-dir] [seconds] [bpm]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
bpm=${3:-120}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
command -v openbox >/dev/null || {
    echo "openbox is needed (scripts/install-deps installs it)" >&2
    exit 2
}

peer_pulse bench
peer_xvfb
DISPLAY=$peer_display openbox >/dev/null 2>&1 &
peer_pids+=($!)

measure() {
    local p0 p1
    p0=$(peer_usage "$prog_pid")
    sleep "$seconds"
    p1=$(peer_usage "$prog_pid")
    peer_share "ritmolek, $1" "$p0" "$p1" "$seconds"
}

echo "=== $bpm bpm, page mode, $seconds s a state"
prog_book
prog_settings 0 "$bpm"
prog_start "$build" bench
prog_wait_stream yes
DISPLAY=$peer_display xdotool windowactivate --sync "$prog_win"
prog_key space
prog_wait_stream no
sleep 2
measure "in sight"
DISPLAY=$peer_display xdotool windowminimize --sync "$prog_win"
sleep 2
measure "minimised"
DISPLAY=$peer_display xdotool windowactivate --sync "$prog_win"
prog_key ctrl+q
wait "$prog_pid" || true
