#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Clicks of the old beat after a change of rate: the real program (build/ritmolek) reads at
# 120 bpm into a private PulseAudio null sink whose monitor is recorded, and the rate is moved
# by the + and - keys at random moments. A change starts the new grid at once, so its first
# click comes one new interval later; a click between the change and that one belongs to the
# old grid, which no longer beats. The change's moment is that first click less the interval.
# Prints the key-to-change delay and each old-grid click's time after its change.
#   bench/rate_change_clicks.sh [build-dir] [changes]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
changes=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
work=$peer_work
peer_pulse prog
"$build/bench_click_grid" record --device prog.monitor --seconds $((changes * 2 + 20)) \
    --out "$work/prog" 2>/dev/null &
rec=$!
peer_pids+=("$rec")
peer_xvfb
prog_book
# The moments of change are read off the clicks, so they sound on their beats here.
OFFSET=0 prog_settings 0 120
prog_start "$build" prog
prog_wait_stream yes
prog_key space
prog_wait_stream no
sleep 3
# Alternately faster (121 bpm, 495 ms) and back (120 bpm, 500 ms), 1 to 2 s apart.
DISPLAY=$peer_display python3 - "$prog_win" "$changes" "$work/keys.txt" <<'PY'
import random, subprocess, sys, time
win, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(7)
with open(out, "w") as f:
    for i in range(n):
        time.sleep(random.uniform(1.0, 2.0))
        t = time.monotonic_ns()
        key = "plus" if i % 2 == 0 else "minus"
        subprocess.run(["xdotool", "windowfocus", win, "key", key], check=True)
        f.write(f"{t}\n")
PY
sleep 2
prog_key space
prog_wait_stream yes
prog_key ctrl+q
wait "$prog_pid" || true
kill -INT "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true
python3 - "$here" "$work/prog.raw" "$work/prog.times" "$work/keys.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import click_onsets as co
samples, to_ns, _, _ = co.load(sys.argv[2], sys.argv[3])
onsets = [to_ns(s) for s in co.find_onsets(samples)]
keys = [int(l) for l in open(sys.argv[4]) if l.strip()]
old, lags = [], []
for i, k in enumerate(keys):
    interval = 60000 // 121 if i % 2 == 0 else 500
    later = [o for o in onsets if o > k + 150e6]
    if not later:
        continue
    change = later[0] - interval * 1e6
    lags.append((change - k) / 1e6)
    old += [(o - change) / 1e6 for o in onsets if change + 2e6 < o < later[0] - 2e6]
print(f"{len(keys)} rate changes, {len(onsets)} click onsets")
if lags:
    print(f"key to change, ms: {min(lags):.1f} .. {max(lags):.1f}")
print(f"old-grid clicks after a change: {len(old)}", " ".join(f"+{d:.0f} ms" for d in old))
PY
