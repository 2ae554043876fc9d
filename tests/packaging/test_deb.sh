#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package with CPack and checks it as a user's system would see it: its name,
# its files, that its dependencies cover every library the program links and that apt accepts
# them, that lintian and appstreamcli find nothing to say of it, and that the program it
# installs starts from the desktop entry's command line, opens the file it is given, reads the
# installed click sound and converts its metafile target through the installed converter module.
# Usage: test_deb.sh BUILD_DIR VERSION APP_ID
set -euo pipefail

build=$(cd "$1" && pwd)
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
version=$2
app_id=$3
work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- the package ---
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/ritmolek_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
    ls "$work/out"
    echo "FAIL: no package named ritmolek_${version}_${arch}.deb"
    exit 1
fi
echo "package: $(basename "$deb")"

# --- its files ---
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files"
for f in ./usr/bin/ritmolek \
    ./usr/share/ritmolek/klic5.wav \
    ./usr/share/ritmolek/sample.txt \
    "./usr/share/applications/$app_id.desktop" \
    "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/doc/ritmolek/copyright \
    ./usr/share/doc/ritmolek/changelog.gz \
    ./usr/share/icons/hicolor/scalable/apps/ritmolek.svg \
    ./usr/share/icons/hicolor/48x48/apps/ritmolek.png \
    ./usr/share/icons/hicolor/128x128/apps/ritmolek.png \
    ./usr/share/icons/hicolor/256x256/apps/ritmolek.png \
    ./usr/share/man/man1/ritmolek.1.gz \
    ./usr/share/man/ru/man1/ritmolek.1.gz; do
    grep -qx -- "$f" "$work/files" || fail "package lacks $f"
done
if grep -q -- '^\./usr/local' "$work/files"; then fail "package installs under /usr/local"; fi
# The metafile converter is a module the program loads from the package's library folder.
module=$(grep -x -- '\./usr/lib/\(.*/\)\?ritmolek/ritmolek-metafiles\.so' "$work/files" || true)
[ -n "$module" ] || fail "package lacks the metafile converter module under /usr/lib"

# --- its dependencies ---
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depnames=" $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | tr '\n' ' ') "
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libpulse0 libzip4 libqt6svg6 \
    qt6-qpa-plugins libqt6sql6-sqlite; do
    case "$depnames" in *" $p "*) ;; *) fail "Depends lacks $p" ;; esac
done
# The libraries loaded at run time are named by hand, and need a version as the linked ones have.
for p in libpulse0 libzip4; do
    echo "$depends" | grep -Eq "(^|, )$p \(>= [^)]+\)" || fail "Depends names $p without a version"
done
# The URW fonts serve only .wmf pictures, which are refused as unreadable without them.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
case " $(echo "$recommends" | tr -d ',') " in
*" fonts-urw-base35 "*) ;;
*) fail "Recommends lacks fonts-urw-base35" ;;
esac
case "$depnames" in *" fonts-urw-base35 "*) fail "Depends names fonts-urw-base35" ;; esac

dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin/ritmolek"
# Every library the program and its module link must come from a package that Depends names.
for lib in $(objdump -p "$bin" ${module:+"$work/root/$module"} | awk '$1 == "NEEDED" {print $2}' | sort -u); do
    owners=$(dpkg -S "*/$lib" 2>/dev/null | cut -d: -f1 | tr ',' '\n' | sed 's/^ *//' | sort -u)
    if [ -z "$owners" ]; then
        fail "no installed package holds $lib"
        continue
    fi
    found=""
    for o in $owners; do
        case "$depnames" in *" $o "*) found=$o ;; esac
    done
    [ -n "$found" ] || fail "$lib comes from $(echo $owners), which Depends does not name"
done

# apt must accept it here, and on a clean system: the second simulation starts from an empty
# package status, so apt has to find every dependency, down to libc6, in the package lists.
simulate() { # label, extra apt options...
    local label=$1
    shift
    if apt-get "$@" install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 &&
        grep -q '^Inst ritmolek' "$work/apt.log"; then
        echo "apt ($label): would install ritmolek and $(($(grep -c '^Inst' "$work/apt.log") - 1)) other package(s)"
    else
        cat "$work/apt.log"
        fail "apt-get install --simulate ($label) refused the package"
    fi
}
simulate "this system"
if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
    : >"$work/empty-status"
    simulate "clean system" -o Dir::State::status="$work/empty-status"
else
    echo "SKIP clean-system simulation: no package lists here (apt-get update fills them)"
fi

# --- what a distribution's review says of it ---
# The package's files are put in place by dpkg alone: no maintainer script runs on install.
dpkg-deb --ctrl-tarfile "$deb" | tar -t >"$work/control-files"
for script in preinst postinst prerm postrm; do
    if grep -qx "\./$script" "$work/control-files"; then fail "the package has a $script script"; fi
done
if command -v lintian >/dev/null; then
    # Every remark, down to the pedantic ones; the package's own overrides are applied.
    lintian --pedantic --display-info --display-experimental "$deb" 2>&1 |
        grep -v '^running with root privileges' >"$work/lintian.log" || true
    if [ -s "$work/lintian.log" ]; then
        cat "$work/lintian.log"
        fail "lintian has remarks on the package"
    else
        echo "lintian --pedantic: no remarks"
    fi
else
    echo "SKIP lintian: not installed (scripts/install-deps installs it)"
fi

# Software centres find the installed metainfo and, through it, the desktop entry and the icon.
if command -v appstreamcli >/dev/null; then
    if appstreamcli validate-tree --no-net --pedantic "$work/root" >"$work/appstream.log" 2>&1 &&
        ! grep -q '^ *[EWIP]: ' "$work/appstream.log"; then
        echo "appstreamcli validate-tree: no remarks"
    else
        cat "$work/appstream.log"
        fail "appstreamcli has remarks on the installed tree"
    fi
else
    echo "SKIP appstreamcli: not installed (scripts/install-deps installs it)"
fi

# --- the installed program, started as the desktop starts it ---
entry="$work/root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the installed entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "ritmolek %f" ] || fail "unexpected Exec line: $exec_line"
sample="$work/root/usr/share/ritmolek/sample.txt"
sound="$work/root/usr/share/ritmolek/klic5.wav"
read -r -a command <<<"${exec_line//%f/$sample}"

# The program finds its sound next to its own folder; mark the installed copy as not read for
# two days, so reading it at start-up shows in its access time.
touch -a -d '2 days ago' "$sound"
sound_atime_before=$(stat -c %X "$sound")

# A metafile as the target picture: the program converts it at start through the module.
run="$work/home"
mkdir -p "$run"
cp "$fixtures/target.wmf" "$work/target.wmf"
printf '[Interfeis]\nFileMishen=%s\n' "$work/target.wmf" >"$run/Ritmolek.ini"
quoted=$(printf '%q ' "${command[@]}")
cat >"$work/session.sh" <<EOF
cd "$run"
# The tests run on the offscreen platform; the desktop starts the program on its display.
# What it keeps in the home folder (the desktop's recent files) stays in the scratch folder.
PATH="$work/root/usr/bin:\$PATH" env -u QT_QPA_PLATFORM HOME="$work/user" \
    XDG_CONFIG_HOME="$work/user/.config" XDG_DATA_HOME="$work/user/.local/share" \
    $quoted >"$work/program.log" 2>&1 &
echo \$! >"$work/pid"
# Blocks until the window is up, at most 30 s.
if timeout 30 xdotool search --sync --name 'sample\.txt' >/dev/null 2>&1; then
    xdotool search --name 'sample\.txt' getwindowname >"$work/title"
    grep -o '[^ ]*ritmolek-metafiles\.so' /proc/\$(cat "$work/pid")/maps | head -1 >"$work/module"
fi
# SIGTERM ends the message loop, so the program shuts down and saves as on a normal exit. The
# exit is waited for; a watchdog ends a program still there after 20 s.
kill -TERM \$(cat "$work/pid")
( sleep 20; kill -0 \$(cat "$work/pid") 2>/dev/null && { echo "hung at exit" >>"$work/program.log"; kill -KILL \$(cat "$work/pid"); } ) &
watchdog=\$!
wait \$(cat "$work/pid")
echo \$? >"$work/status"
pkill -P \$watchdog 2>/dev/null; kill \$watchdog 2>/dev/null
wait \$watchdog 2>/dev/null
# The checks below read what the session wrote; the watchdog may have ended on its own first.
exit 0
EOF
# Display numbers from 140 up, clear of the ones the developers use by hand.
xvfb-run -a -n 140 -s "-screen 0 1280x900x24" bash "$work/session.sh" || fail "the Xvfb session failed"

if [ -s "$work/title" ]; then
    echo "window: $(cat "$work/title")"
    grep -qF "$sample" "$work/title" || fail "the window does not name the sample file"
else
    cat "$work/program.log" 2>/dev/null || true
    fail "no window naming the sample appeared within 30 s"
fi
if [ "$(cat "$work/status" 2>/dev/null)" != "0" ]; then
    cat "$work/program.log" 2>/dev/null || true
    fail "the program did not exit cleanly (status $(cat "$work/status" 2>/dev/null))"
fi
if [ -n "$module" ] && [ "$(cat "$work/module" 2>/dev/null)" = "$work/root${module#.}" ]; then
    echo "metafile target: converted through the installed module"
else
    fail "the program did not load the installed module for its .wmf target (mapped: $(cat "$work/module" 2>/dev/null))"
fi
grep -qF "PreviousFile=$sample" "$run/Ritmolek.ini" 2>/dev/null ||
    fail "the settings written at exit do not name the opened sample"
if [ "$(stat -c %X "$sound")" -gt "$sound_atime_before" ]; then
    echo "click sound: read from the installed copy"
else
    fail "the installed click sound was not read"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all package checks passed"
