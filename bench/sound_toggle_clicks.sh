#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The clicks around a switch of the sound, on the real program: it reads at BPM (60) into a null
# sink while Вид → Выключить звук / Включить звук is clicked TOGGLES times, at random moments of
# the beat; the sink's monitor is recorded. Every click must keep the beat grid the others keep,
# the first after the sound comes back too. With a second build, both run in turn on the same
# server and display, and each is reported.
#   bench/sound_toggle_clicks.sh [build-dir] [toggles] [bpm] [baseline-build-dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
toggles=${2:-12}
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

# click_at DX DY: a click at that place of the program's window (its frame's top left).
click_at() {
    local x y
    eval "$(DISPLAY=$peer_display xdotool getwindowgeometry --shell "$prog_win")"
    x=$((X + $1))
    y=$((Y + $2))
    DISPLAY=$peer_display xdotool mousemove "$x" "$y" click 1
}
# The sound item: the second of Вид, whose place in the menu bar is the same while reading.
toggle_sound() {
    click_at 115 8
    sleep 0.4
    click_at 174 51
}

run() {
    local name=$1 dir=$2 seconds
    seconds=$((toggles * 6 * beat_ms / 1000 + 12))
    prog_settings 0 "$bpm"
    "$grid" record --device prog.monitor --seconds "$seconds" --out "$peer_work/$name" \
        2>/dev/null &
    peer_pids+=($!)
    local recorder=$!
    prog_start "$dir" prog
    prog_wait_stream yes
    prog_key space
    prog_wait_stream no
    sleep 3
    for _ in $(seq "$toggles"); do
        toggle_sound
        # Back on after two or three beats, at a moment of the beat chosen at random.
        sleep "$(python3 -c "import random; print(($beat_ms * (2 + random.random())) / 1000)")"
        toggle_sound
        sleep "$(python3 -c "print(3 * $beat_ms / 1000)")"
    done
    prog_key ctrl+q
    wait "$prog_pid" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
    python3 - "$peer_work/$name.raw" "$beat_ms" "$name" <<'PY'
import array, statistics, sys
RATE = 44100
samples = array.array("h")
samples.frombytes(open(sys.argv[1], "rb").read())
beat = float(sys.argv[2])
# An onset: the first sample over a threshold after a quiet stretch.
onsets, quiet = [], 0
for i, s in enumerate(samples):
    if abs(s) > 3000:
        if quiet > RATE // 20:
            onsets.append(i * 1000.0 / RATE)
        quiet = 0
    else:
        quiet += 1
# The grid the clicks keep: a line through them (the sink's clock runs a little off the
# process clock), fitted again without the clicks far off it. The first 2 s, the start's own
# first click among them, are left out.
onsets = [t for t in onsets if t >= onsets[0] + 2000]
k = [round((t - onsets[0]) / beat) for t in onsets]
keep = list(range(len(onsets)))
for _ in range(3):
    n = len(keep)
    mk = sum(k[i] for i in keep) / n
    mt = sum(onsets[i] for i in keep) / n
    slope = sum((k[i] - mk) * (onsets[i] - mt) for i in keep) / sum((k[i] - mk) ** 2 for i in keep)
    off = [t - (mt + slope * (kk - mk)) for t, kk in zip(onsets, k)]
    keep = [i for i in range(len(onsets)) if abs(off[i]) < 5] or keep
late = [(round(t), round(d, 1)) for t, d in zip(onsets, off) if abs(d) > 2]
print(f"== {sys.argv[3]}: {len(onsets)} clicks after the first 2 s, beat {slope:.3f} ms on the "
      f"sink's clock; off the grid by more than 2 ms: {len(late)}"
      + (f" (at ms, by ms: {late})" if late else "")
      + f"; beats without a click: {k[-1] + 1 - len(onsets)}")
PY
}

run after "$build"
[ -n "$baseline" ] && run before "$baseline"
exit 0
