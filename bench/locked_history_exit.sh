#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program ended by SIGTERM while another program holds the reading history's write
# lock (a long transaction, BEGIN EXCLUSIVE): the time from the signal to the exit, where the
# run went, and whether the next start, with the lock gone, writes it into the history.
#   bench/locked_history_exit.sh [build-dir] [baseline-build-dir]
# With a baseline, its program runs the same steps first, and is killed 30 s after the signal.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
baseline=${2:+$(cd "$2" && pwd)}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/peer_env.sh
source "$here/peer_env.sh"
trap peer_cleanup EXIT
work=$peer_work
peer_xvfb
export DISPLAY=$peer_display QT_QPA_PLATFORM=xcb

# Holds the history's write lock until its standard input closes.
hold_lock() {
    python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("held", flush=True)
sys.stdin.read()
' "$1"
}

runs_in() {
    python3 -c '
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM runs").fetchone()[0])
' "$1" 2>/dev/null || echo 0
}

# Starts the program in $1 and waits for its window; sets app and win.
launch() {
    (cd "$1" && exec "$2/ritmolek") >>"$1/program.log" 2>&1 &
    app=$!
    peer_pids+=("$app")
    win=
    for _ in $(seq 200); do
        win=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "no window"; cat "$1/program.log"; exit 1; }
}

# Seconds from SIGTERM to the exit, at most $2 (then the program is killed).
terminate() {
    local start end limit=$(($2 * 10))
    start=$(date +%s.%N)
    kill -TERM "$1"
    for _ in $(seq "$limit"); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    end=$(date +%s.%N)
    if kill -0 "$1" 2>/dev/null; then
        kill -KILL "$1"
        echo "still running after $2 s, killed"
    else
        echo "$end - $start" | bc | awk '{printf "%.2f s\n", $1}'
    fi
    wait "$1" 2>/dev/null || true
}

measure() {
    local name=$1 bin=$2 run=$work/$1
    mkdir -p "$run"
    head -c 400000 /dev/urandom | base64 -w 60 | tr '+/' '  ' >"$run/book.txt"
    printf '[Files]\nPreviousFile=%s\n[Interfeis]\nFormStartInfo=0\nSaund=0\n' \
        "$run/book.txt" >"$run/Ritmolek.ini"
    echo "== $name: $bin/ritmolek"
    launch "$run" "$bin"
    xdotool windowfocus "$win" 2>/dev/null || true
    xdotool key --window "$win" space
    sleep 12 # a run is kept from 10 s on; it ends, and is written, at the exit
    # Another program holds the history's lock (here it makes the file, in its own mode).
    coproc LOCK { hold_lock "$run/Ritmolek-history.sqlite"; }
    peer_pids+=("$LOCK_PID")
    read -r _ <&"${LOCK[0]}"
    echo "SIGTERM to exit, lock held: $(terminate "$app" 30)"
    [ -f "$run/Ritmolek-history.sqlite.pending" ] && echo "run kept beside the history: yes" ||
        echo "run kept beside the history: no"
    exec {LOCK[1]}>&-
    wait "$LOCK_PID" 2>/dev/null || true
    echo "runs in the history after the exit: $(runs_in "$run/Ritmolek-history.sqlite")"
    launch "$run" "$bin"
    for _ in $(seq 100); do [ -f "$run/Ritmolek-history.sqlite.pending" ] || break; sleep 0.1; done
    echo "SIGTERM to exit, no lock: $(terminate "$app" 30)"
    echo "runs in the history after the next start: $(runs_in "$run/Ritmolek-history.sqlite")"
    grep -v XDG_RUNTIME "$run/program.log" || true
}

[ -n "$baseline" ] && measure baseline "$baseline"
measure build "$build"
