#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program reading a huge file with no separator (one endless word) at a fast rate:
# its resident memory, its CPU, whether its window keeps answering, and how far it read.
# Then the beat timing on the same file, measured by bench_beat in one run beside its own
# ordinary text at the same rate (the baseline).
#   bench/long_word.sh [build-dir] [seconds] [megabytes] [letter] [mode]
# letter: a (Cyrillic, two bytes a letter; the default) or x (ASCII); mode: page (the default)
# or scroll. SKIP_BENCH=1 leaves out the bench_beat runs; PLACE=N starts reading at byte N (a
# place saved deep inside the word).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
megabytes=${3:-300}
letter=${4:-a}
mode=${5:-page}
interval=120 # ms a beat: 500 beats a minute, the fastest rate the settings allow

work=$(mktemp -d -t ritmolek-long-word.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

case $letter in
a) unit=$'\xd0\xb0' ;; # the Cyrillic letter a in UTF-8
x) unit=x ;;
*) echo "letter: a or x" >&2; exit 2 ;;
esac
file=$work/word.txt
# A whole number of letters, no separator anywhere (yes ends on the broken pipe).
set +o pipefail
yes "$unit" | tr -d '\n' | head -c $((megabytes * 1024 * 1024)) >"$file"
set -o pipefail
size=$(stat -c %s "$file")
echo "file: $size bytes of '$letter', no separator; $mode mode, $interval ms a beat"

mkdir -p "$work/run"
cat >"$work/run/Ritmolek.ini" <<EOF
[Files]
PreviousFile=$file
PreviousFilePozic=${PLACE:-0}
[Regim]
Spid=$interval
[Interfeis]
FormStartInfo=0
Saund=0
Regim_skrol=$([ "$mode" = scroll ] && echo 1 || echo 0)
EOF

# The server picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
[ "$display" != : ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=$display QT_QPA_PLATFORM=xcb

(cd "$work/run" && exec "$build/ritmolek") >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
win=
for _ in $(seq 200); do
    win=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "no window"; cat "$work/program.log"; exit 1; }
xdotool windowactivate "$win" 2>/dev/null || true
xdotool windowfocus "$win" 2>/dev/null || true

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$app/status"; }
shot() { import -window "$win" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-12; }
hz=$(getconf CLK_TCK)

echo "before start: VmRSS $(field VmRSS) kB, VmHWM $(field VmHWM) kB"
xdotool key --window "$win" space
t0=$EPOCHREALTIME
c0=$(ticks)
peak_rss=0
shots=()
echo "second VmRSS_kB VmHWM_kB"
for s in $(seq 1 "$seconds"); do
    sleep 1
    kill -0 "$app" 2>/dev/null || { echo "the program ended at second $s"; cat "$work/program.log"; exit 1; }
    rss=$(field VmRSS)
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    echo "$s $rss $(field VmHWM)"
    # A picture of the window every 5 s: it changes only when the program paints new screens.
    [ $((s % 5)) -eq 0 ] && shots+=("$(shot)")
done
c1=$(ticks)
t1=$EPOCHREALTIME
hwm=$(field VmHWM)
wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
distinct=$(printf '%s\n' "${shots[@]}" | sort -u | wc -l)

# Stop (space) is answered: the place is saved at the exit; SIGTERM ends it as a user's session
# end would.
xdotool key --window "$win" space
kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && { echo "the program did not end on SIGTERM"; exit 1; }
place=$(awk -F= '$1 == "PreviousFilePozic" {print $2}' "$work/run/Ritmolek.ini")

echo "peak VmRSS sampled: $peak_rss kB; VmHWM at the end: $hwm kB"
awk -v c=$((c1 - c0)) -v hz="$hz" -v w="$wall" \
    'BEGIN {printf "CPU over %.1f s: %.2f s = %.1f %% of one core\n", w, c / hz, 100 * c / hz / w}'
echo "window pictures every 5 s: ${#shots[@]} taken, $distinct distinct"
echo "place saved at the exit: ${place:-none} of $size bytes"
# The run the program recorded: two beats a line, so the lines it read against the lines due in
# its time tell whether the beats kept their pace.
python3 - "$work/run/Ritmolek-history.sqlite" "$interval" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(
    "SELECT duration_ms, words_read, bytes_read, end_pozic FROM runs").fetchall()
for ms, words, nbytes, end in rows:
    due = ms / (2 * int(sys.argv[2]))
    print(f"run recorded: {ms} ms, {words} line pieces read ({nbytes} bytes, "
          f"{nbytes / max(words, 1):.0f} a line), {due:.1f} lines due: {100 * words / due:.1f} %")
if not rows:
    print("no run recorded")
PY

[ -n "${SKIP_BENCH:-}" ] && exit 0
echo "=== beat timing (bench_beat, 500 beats at 500 bpm): the same file, then the built-in text"
for text in "$file" ""; do
    env QT_QPA_PLATFORM=offscreen "$build/bench_beat" --beats 500 --bpm 500 --mode "$mode" \
        ${text:+--file "$text"} 2>/dev/null
done
