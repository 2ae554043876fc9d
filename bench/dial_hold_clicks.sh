#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The clicks around a hold of the dial, on the real program: it reads at BPM (60) into a null
# sink, the dial is pressed and held still for HOLD seconds (3) and let go, and the sink's monitor
# is recorded. A held beat sounds no click; after the release the clicks come back, the first a
# beat after it. With a second build, both run in turn on the same server and display, and each
# is reported.
#   bench/dial_hold_clicks.sh [build-dir] [hold-seconds] [bpm] [baseline-build-dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
hold=${2:-3}
bpm=${3:-60}
baseline=${4:+$(cd "$4" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
grid=$build/bench_click_grid
beat_ms=$((60000 / bpm))

peer_pulse prog
peer_xvfb
prog_book

run() {
    local name=$1 dir=$2 x y pressed released
    prog_settings 0 "$bpm"
    "$grid" record --device prog.monitor --seconds $((hold + 20)) --out "$peer_work/$name" \
        2>/dev/null &
    peer_pids+=($!)
    local recorder=$!
    prog_start "$dir" prog
    prog_wait_stream yes
    prog_key space
    prog_wait_stream no
    sleep 5
    # The middle of the dial's rod, in the window of the designed size (the menu bar above).
    eval "$(DISPLAY=$peer_display xdotool getwindowgeometry --shell "$prog_win")"
    x=$((X + 568))
    y=$((Y + 230))
    DISPLAY=$peer_display xdotool mousemove "$x" "$y"
    sleep "$(python3 -c "print(0.4 * $beat_ms / 1000)")"
    # Pressed, held and let go from one process, each moment stamped as its event is sent.
    read -r pressed released < <(DISPLAY=$peer_display python3 - "$hold" <<'PY'
import subprocess, sys, time
subprocess.run(["xdotool", "mousedown", "1"], check=True)
pressed = time.monotonic_ns()
time.sleep(float(sys.argv[1]))
subprocess.run(["xdotool", "mouseup", "1"], check=True)
print(pressed, time.monotonic_ns())
PY
)
    sleep 4
    prog_key ctrl+q
    wait "$prog_pid" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
    python3 - "$here" "$peer_work/$name" "$pressed" "$released" "$beat_ms" "$name" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from click_onsets import RATE, find_onsets, load
prefix, pressed, released, beat, name = (sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
                                         float(sys.argv[5]), sys.argv[6])
samples, to_ns, fitted, note = load(prefix + ".raw", prefix + ".times")
# Onsets in ms from the press; xdotool's press reaches the program a few ms after its stamp.
onsets = [(to_ns(i) - pressed) / 1e6 for i in find_onsets(samples)]
hold = (released - pressed) / 1e6
before = [t for t in onsets if -3 * beat < t <= 0]
during = [t for t in onsets if 20 < t <= hold]
after = [t - hold for t in onsets if t > hold]
print(f"== {name}: held {hold / 1000:.2f} s; clicks in the {3 * beat / 1000:.1f} s before the "
      f"press: {len(before)}; during the hold: {len(during)}"
      + (f" (at ms after the press: {[round(t) for t in during]})" if during else "")
      + f"; after the release: {len(after)}, the first "
      + (f"{after[0]:.0f} ms after it" if after else "never")
      + (f", then every {(after[-1] - after[0]) / (len(after) - 1):.1f} ms" if len(after) > 1
         else "")
      + f" ({note})")
PY
}

run after "$build"
[ -n "$baseline" ] && run before "$baseline"
exit 0
