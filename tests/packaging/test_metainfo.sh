#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the AppStream metainfo as software centres read it: the validator finds nothing to say,
# even pedantically; the id names the desktop entry it launches; and its newest release is the
# version being built, as is the changelog's.
# Usage: test_metainfo.sh APPSTREAMCLI ASSETS_DIR APP_ID VERSION
set -euo pipefail

appstreamcli=$1
assets=$2
id=$3
version=$4
metainfo="$assets/$id.metainfo.xml"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! out=$("$appstreamcli" validate --no-net --pedantic "$metainfo" 2>&1); then
    fail "appstreamcli rejects $id.metainfo.xml"
fi
echo "$out"
if echo "$out" | grep -q '^[EWIP]: '; then fail "appstreamcli has remarks on $id.metainfo.xml"; fi

[ "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")" = "$id" ] || fail "the component id is not $id"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$id.desktop" ] || fail "the launchable is '$launchable', not $id.desktop"
[ -f "$assets/$launchable" ] || fail "no desktop entry $launchable beside the metainfo"

newest=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -1)
[ "$newest" = "$version" ] || fail "the newest release in the metainfo is '$newest', not $version"
changelog=$(sed -n '1s/^ritmolek (\([^)]*\)).*/\1/p' "$assets/debian/changelog")
[ "$changelog" = "$version" ] || fail "the changelog's newest entry is '$changelog', not $version"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "metainfo checks passed"
