#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program started on a settings file far larger than any real one: 32 MB of "K=1"
# lines, or 2 GB of NUL bytes (sparse). How long until its window shows, its peak resident
# memory, and what the folder holds after the exit (is the junk kept aside, or written back).
#   bench/huge_settings.sh [build-dir] [baseline-build-dir]
# FORMS (default "lines nul") chooses the files; a baseline runs the same first, and
# BASELINE_FORMS (default "lines": the NUL file takes a baseline minutes and gigabytes).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
baseline=${2:+$(cd "$2" && pwd)}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
# A program that does not end on SIGTERM (a baseline on a huge file) must not hold up the exit.
trap 'for p in "${peer_pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; peer_cleanup' EXIT
work=$peer_work
peer_xvfb
export DISPLAY=$peer_display QT_QPA_PLATFORM=xcb

measure() {
    local name=$1 bin=$2 form=$3 run=$work/$1-$3 start shown app win=
    mkdir -p "$run"
    case $form in
    lines)
        # yes ends on the broken pipe.
        set +o pipefail
        { printf '[Interfeis]\nFormStartInfo=0\n'; yes K=1 | head -n $((8 * 1024 * 1024)); } \
            >"$run/Ritmolek.ini"
        set -o pipefail
        ;;
    nul) truncate -s 2G "$run/Ritmolek.ini" ;;
    esac
    echo "== $name, $form: $(stat -c %s "$run/Ritmolek.ini") bytes"
    start=$(date +%s.%N)
    (cd "$run" && exec "$bin/ritmolek") >"$run/program.log" 2>&1 &
    app=$!
    peer_pids+=("$app")
    for _ in $(seq 1200); do
        win=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.05
    done
    shown=$(date +%s.%N)
    [ -n "$win" ] && echo "window after $(echo "$shown - $start" | bc | awk '{printf "%.2f", $1}') s" ||
        echo "no window in 60 s"
    sleep 1
    echo "peak resident memory: $(awk '$1 == "VmHWM:" {print $2, $3}' "/proc/$app/status")"
    kill -TERM "$app"
    for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app" 2>/dev/null; then
        echo "still running 60 s after SIGTERM, killed"
        kill -KILL "$app"
    fi
    wait "$app" 2>/dev/null || true
    echo "after the exit:"
    (cd "$run" && stat -c '  %n: %s bytes' Ritmolek.ini*)
}

if [ -n "$baseline" ]; then
    for form in ${BASELINE_FORMS:-lines}; do measure baseline "$baseline" "$form"; done
fi
for form in ${FORMS:-lines nul}; do measure build "$build" "$form"; done
