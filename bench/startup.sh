#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time and memory of the program beside a bare Qt main window with a menu bar
# (bare_window, at the program's window size), launched in turn on one virtual X server. A
# launch's time runs from just before exec to the first moment a window of that process is
# mapped, as the X server tells it (bench/map_watch.cpp), and the CPU time its main thread had
# used by then (less moved by the load of a shared machine). Memory is read
# from /proc once the window is up and the process has idled for a while: VmRSS and VmHWM.
# With a second build (an older tree, say) it is launched in the same turns, so the two are
# compared in one run against the same bare window.
#   bench/startup.sh [build-dir] [launches-each] [idle-seconds] [baseline-build-dir]
# BOOK=file: each launch reopens that book at start, as the settings of a returning reader say.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
launches=${2:-10}
idle=${3:-2}
baseline=${4:+$(cd "$4" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT

peer_pulse bench
peer_xvfb
export DISPLAY=$peer_display QT_QPA_PLATFORM=xcb

# launch NAME COMMAND...: prints NAME, the ms to a mapped window, VmRSS and VmHWM in kB, and the
# main thread's CPU ms up to the mapped window. The moment of the mapping is told by the X server
# itself (map_watch), which is listening before the command is started.
launch() {
    local name=$1 pid start now cpu seen ready win
    shift
    coproc watch { "$build/map_watch" 30; }
    read -r ready <&"${watch[0]}"
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 &
    pid=$!
    if ! read -r now cpu seen <&"${watch[0]}"; then
        echo "$name (pid $pid) showed no window in 30 s" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    wait "$watch_PID" 2>/dev/null || true
    if [ "$seen" != "$pid" ]; then
        echo "$name: a window of another process ($seen) was mapped" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    sleep "$idle"
    local rss hwm
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
    last_geometry=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v n="$name" -v a="$start" -v b="$now" -v r="$rss" -v h="$hwm" -v c="$cpu" \
        'BEGIN {printf "%-10s %8.1f ms  VmRSS %7d kB  VmHWM %7d kB  CPU %6.1f ms\n", n, (b - a) * 1000, r, h, c}'
}

# The program starts in a folder of its own each time: no settings, no recent files. It runs
# in the launch's own background shell and replaces it, so the pid launch watches is the
# program's (a subshell in between would never own a window, and its memory is not the
# program's).
work=$(mktemp -d)
# BOOK=file: the settings name that book, which the program then reopens at its place.
run_program() { # [build-dir]
    rm -rf "$work/run" "$work/home" && mkdir -p "$work/run" "$work/home"
    if [ -n "${BOOK:-}" ]; then
        mkdir -p "$work/home/.config/ritmolek"
        printf '[Files]\nPreviousFile=%s\nPreviousFilePozic=5000\n' "$(realpath "$BOOK")" \
            >"$work/home/.config/ritmolek/Ritmolek.ini"
    fi
    # The home folder too is its own: the usual places of the settings hold none either.
    cd "$work/run" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local/share" exec "${1:-$build}/ritmolek"
}

# One launch of each first, unmeasured, so both start from a warm file cache; the program's
# window size is taken for the bare window's.
last_geometry="800 600"
launch warm-up run_program >/dev/null
[ -z "$baseline" ] || launch warm-up run_program "$baseline" >/dev/null
read -r width height <<<"$last_geometry"
launch warm-up "$build/bare_window" "$width" "$height" >/dev/null
echo "window ${width}x${height}, $launches launches each, $idle s idle before the memory is read"
# The two builds take turns at going first: the launch right after the bare window's was seen
# to take some 10 ms longer, whichever build it was.
results=$(
    for turn in $(seq "$launches"); do
        if [ -n "$baseline" ] && [ $((turn % 2)) = 0 ]; then
            launch baseline run_program "$baseline"
            launch ritmolek run_program
        else
            launch ritmolek run_program
            [ -z "$baseline" ] || launch baseline run_program "$baseline"
        fi
        launch bare "$build/bare_window" "$width" "$height"
    done
)
echo "$results"
# Medians through sort, so that any awk will do.
summary=$(for name in ritmolek ${baseline:+baseline} bare; do
    echo "$results" | awk -v n="$name" '$1 == n {print $2, $5, $8}' | sort -n | awk -v n="$name" '
        {t[NR] = $1; r += $2; h += $3}
        END {
            m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%-10s median %8.1f ms  mean VmRSS %7.0f kB  mean VmHWM %7.0f kB\n", n, m, r / NR, h / NR
        }'
done)
echo "$summary"
echo "$summary" | awk '{med[$1] = $3}
    END {
        if (med["bare"] > 0) printf "start-up ratio ritmolek / bare: %.2f\n", med["ritmolek"] / med["bare"]
        if (med["bare"] > 0 && med["baseline"] > 0)
            printf "start-up ratio baseline / bare: %.2f\n", med["baseline"] / med["bare"]
    }'
# Each turn ends with the bare window's launch: the ratios of the launches in the same turn.
echo "$results" | awk '
    function median(a, n,    i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "ritmolek" || $1 == "baseline" { ms[$1] = $2; rss[$1] = $5; cpu[$1] = $11 }
    $1 == "bare" {
        for (name in ms) {
            n[name]++
            t[name, n[name]] = ms[name] / $2
            r[name, n[name]] = rss[name] / $5
            c[name, n[name]] = cpu[name] / $11
        }
        delete ms
        delete rss
        delete cpu
    }
    END {
        for (name in n) {
            lo = 1e9; hi = 0
            for (i = 1; i <= n[name]; i++) {
                a[i] = t[name, i]; b[i] = r[name, i]; d[i] = c[name, i]
                if (a[i] < lo) lo = a[i]
                if (a[i] > hi) hi = a[i]
            }
            printf "per pair, %s / bare: start-up median %.2f (%.2f to %.2f), main thread CPU median %.2f, VmRSS median %.2f, %d pairs\n",
                name, median(a, n[name]), lo, hi, median(d, n[name]), median(b, n[name]), n[name]
        }
    }'
rm -rf "$work"
