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
    Xvfb "$peer_display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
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

# peer_usage PID: "utime stime switches" so far, all threads (clock ticks; every thread's
# voluntary and forced context switches).
peer_usage() {
    local stat sw=0 f
    stat=$(cut -d' ' -f14,15 "/proc/$1/stat")
    for f in /proc/"$1"/task/*/status; do
        sw=$((sw + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$f")))
    done
    echo "$stat $sw"
}

# peer_share NAME BEFORE AFTER SECONDS: prints the CPU share of one core and the switches a
# second between two peer_usage readings.
peer_share() {
    local u0 s0 w0 u1 s1 w1
    read -r u0 s0 w0 <<<"$2"
    read -r u1 s1 w1 <<<"$3"
    awk -v n="$1" -v c=$((u1 + s1 - u0 - s0)) -v w=$((w1 - w0)) -v t="$4" -v k="$(getconf CLK_TCK)" \
        'BEGIN {printf "%s: CPU %.3f %% of one core, %.0f context switches/s\n", n, 100 * c / k / t, w / t}'
}
