# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the sound benches (sourced): a private PulseAudio with null sinks, a virtual X
# server, the peer metronome gtick driven without a person, and CPU figures read from /proc.
# Everything started here is ended by peer_cleanup, which the caller traps on EXIT.

peer_pids=()
peer_work=$(mktemp -d)
export XDG_RUNTIME_DIR=$peer_work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export HOME=$peer_work

peer_cleanup() {
    for p in "${peer_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pulseaudio --kill 2>/dev/null || true
    rm -rf "$peer_work"
}

# peer_pulse SINK...: the server, one null sink (44.1 kHz) per name; the first is the default.
peer_pulse() {
    local args=() s
    for s in "$@"; do args+=(--load="module-null-sink sink_name=$s rate=44100"); done
    pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit \
        --load="module-native-protocol-unix" "${args[@]}" 2>/dev/null
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink "$1"
}

# peer_xvfb: sets peer_display to a virtual X server on the first free display number.
peer_xvfb() {
    local n
    for n in $(seq 86 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { peer_display=:$n; break; }
    done
    # PEER_SCREEN: a larger screen for two large windows side by side.
    Xvfb "$peer_display" -screen 0 "${PEER_SCREEN:-1280x900}x24" -nolisten tcp >/dev/null 2>&1 &
    peer_pids+=($!)
    for _ in $(seq 50); do xdpyinfo -display "$peer_display" >/dev/null 2>&1 && break; sleep 0.1; done
}

# peer_gtick BPM SINK: gtick at that rate into that sink, its window up, not yet clicking;
# sets gtick_pid. Its settings come from a run-control file in the private home.
peer_gtick() {
    cat >"$HOME/.gtickrc" <<EOF
SoundDevice = <pulseaudio>
MinBPM = 30
MaxBPM = 1000
Speed = $1
Volume = 100
Meter = 1
Accents = 1
VisualTick = 0
EOF
    DISPLAY=$peer_display PULSE_SINK=$2 gtick >/dev/null 2>&1 &
    gtick_pid=$!
    peer_pids+=($gtick_pid)
    gtick_win=$(DISPLAY=$peer_display xdotool search --sync --name '^GTick' | head -1)
    sleep 1
}

# peer_gtick_toggle: presses its Start (or Stop) button.
peer_gtick_toggle() {
    DISPLAY=$peer_display xdotool mousemove --window "$gtick_win" 212 254 click 1
}

# peer_usage PID: "utime stime tid:switches,..." so far, all threads (clock ticks; each thread's
# voluntary and forced context switches, by thread, so that threads that come and go between two
# readings are counted by what they did in between as far as it can be seen).
peer_usage() {
    local stat sw="" f tid
    stat=$(cut -d' ' -f14,15 "/proc/$1/stat")
    for f in /proc/"$1"/task/*/status; do
        tid=${f%/status}
        tid=${tid##*/}
        sw+="$tid:$(awk '/ctxt_switches/ {s += $2} END {print s + 0}' "$f" 2>/dev/null),"
    done
    echo "$stat $sw"
}

# peer_share NAME BEFORE AFTER SECONDS: prints the CPU share of one core and the context
# switches a second between two peer_usage readings. A thread seen only in the second counts
# from 0; one that ended in between is left out (its last switches are not known).
peer_share() {
    local u0 s0 w0 u1 s1 w1
    read -r u0 s0 w0 <<<"$2"
    read -r u1 s1 w1 <<<"$3"
    awk -v n="$1" -v c=$((u1 + s1 - u0 - s0)) -v a="$w0" -v b="$w1" -v t="$4" \
        -v k="$(getconf CLK_TCK)" 'BEGIN {
            na = split(a, x, ","); for (i = 1; i <= na; i++) if (split(x[i], p, ":") == 2) before[p[1]] = p[2]
            nb = split(b, y, ","); w = 0
            for (i = 1; i <= nb; i++) if (split(y[i], p, ":") == 2) w += p[2] - (p[1] in before ? before[p[1]] : 0)
            printf "%s: CPU %.3f %% of one core, %.0f context switches/s\n", n, 100 * c / k / t, w / t
        }'
}

# The real program (build/ritmolek) in its own folder, on a long book, driven by keys.
prog_dir=$peer_work/prog

# prog_book: the book it reads, long enough never to end.
prog_book() {
    mkdir -p "$prog_dir"
    python3 - "$prog_dir/book.txt" <<'PY'
import sys
words = ("the reader follows target across every line of text while metronome beats "
         "steadily and pages turn without pause through evening").split()
with open(sys.argv[1], "w") as f:
    for i in range(60000):
        f.write(" ".join(words[(i * 7 + k * 3) % len(words)] for k in range(11)) + "\r\n")
PY
}

# prog_settings MODE BPM: the settings it reads at start (mode 0 page, 1 scrolling), click on,
# no start-up window; OFFSET=ms moves the click against the beat (the sound offset setting).
prog_settings() {
    # PROG_INTERFEIS: more lines of the window's section (Width=, PanelMetranom=0, ...);
    # PROG_INI_TAIL: more sections ("[Font]" and Size=72, say), one line each.
    cat >"$prog_dir/Ritmolek.ini" <<EOF2
[Interfeis]
FormStartInfo=0
Saund=1
Regim_skrol=$1
${PROG_INTERFEIS:-}
[Regim]
Spid=$((60000 / $2))
SoundOffset=${OFFSET:-0}
${PROG_INI_TAIL:-}
EOF2
}

# prog_start BUILD SINK: the program on the book, playing into that sink, its window up; sets
# prog_pid and prog_win.
prog_start() {
    # PROG_ENV: more NAME=VALUE words for its environment (QT_SCALE_FACTOR=2, say); PROG_WRAP: a
    # command the program runs under (a tracer that starts it as its child).
    # shellcheck disable=SC2086
    (cd "$prog_dir" && exec env DISPLAY="$peer_display" QT_QPA_PLATFORM=xcb PULSE_SINK="$2" \
        ${PROG_ENV:-} ${PROG_WRAP:-} "$1/ritmolek" book.txt >>"$prog_dir/program.log" 2>&1) &
    prog_pid=$!
    peer_pids+=($prog_pid)
    if [ -n "${PROG_WRAP:-}" ]; then
        local wrap=$prog_pid
        for _ in $(seq 100); do
            prog_pid=$(pgrep -P "$wrap" -x ritmolek) && break
            sleep 0.05
        done
        peer_pids+=($prog_pid)
    fi
    prog_win=$(DISPLAY=$peer_display xdotool search --sync --onlyvisible --pid "$prog_pid" | head -1)
}

# prog_key KEY: a key pressed in the program's window (Space starts and stops, ctrl+q ends).
prog_key() {
    DISPLAY=$peer_display xdotool windowfocus "$prog_win" key "$1"
}

# prog_stream: "yes" when the program's playback stream is corked, "no" when it plays.
prog_stream() {
    pactl list sink-inputs | awk -v pid="$prog_pid" '
        /^Sink Input #/ { corked = "" }
        /Corked:/ { corked = $2 }
        /application.process.id/ { gsub(/"/, "", $3); if ($3 == pid) print corked }'
}

# prog_wait_stream yes|no: waits (at most 20 s) for the stream to be in that state: corked
# while stopped, playing while reading.
prog_wait_stream() {
    for _ in $(seq 200); do
        [ "$(prog_stream)" = "$1" ] && return 0
        sleep 0.1
    done
    echo "the program's stream is not corked=$1 (it is '$(prog_stream)')" >&2
    exit 1
}
