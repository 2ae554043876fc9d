# SPDX-License-Identifier: GPL-3.0-or-later
"""The first clicks of each Start against the grid the later clicks keep, and clicks lost or cut.

usage: first_click.py bpm name rec-prefix keys.txt [history.sqlite realtime-minus-monotonic-ns]
rec-prefix.raw/.times: the monitor's recording (bench_click_grid record); keys.txt: the monotonic
ns of each Start's key. A run is the clicks from one Start to the next. For each: the first four
clicks' distance from the line fitted to the run's clicks from its second second on, the beats
without a click, the clicks cut (their peak under 90 % of the recording's usual one) and the key
to the first sound. With a run history (each run began, started_utc_ms on the wall clock, with
its first beat), also the first click's delay after its Start, good to about a ms (stored ms).
ARMS=strace log of the program's timerfd_settime calls (-ttt) and OFFSET_NS=realtime minus
monotonic ns: the first click after the beat timer's arming at the Start, the first beat's
scheduled time (the timer counts its beats from there). The tracer stamps the call as it
enters and holds the program there for a moment (about 0.2 ms here), so the delay is if
anything overstated.
"""
import os
import re
import sqlite3
import statistics
import sys

from click_onsets import find_onsets, load, summary

bpm, name, prefix, keys_path = sys.argv[1:5]
history = sys.argv[5:7]
interval = 60e9 / int(bpm)
samples, at, absolute, note = load(prefix + ".raw", prefix + ".times")
if not absolute:
    sys.exit("the recording has no stamps to place the clicks with")
onsets = find_onsets(samples)
peaks = [max(abs(v) for v in samples[i:i + 1000]) for i in onsets]
usual = statistics.median(peaks) if peaks else 0
clicks = [(at(i), p) for i, p in zip(onsets, peaks)]
keys = [int(l) for l in open(keys_path) if l.strip()]
print(f"== {name}: {len(clicks)} click onsets, {len(keys)} Starts at {bpm} bpm; {note}")

runs = []
for k, key in enumerate(keys):
    end = keys[k + 1] if k + 1 < len(keys) else float("inf")
    runs.append((key, [c for c in clicks if key <= c[0] < end]))

fours, whole, silent, cut, cut_first, to_sound = [[] for _ in range(4)], 0, 0, 0, 0, []
for key, run in runs:
    if len(run) < 4:
        print(f"Start at {key / 1e9:.3f} s: {len(run)} clicks")
        silent += 1
        continue
    t0 = run[0][0]
    to_sound.append((t0 - key) / 1e6)
    late = [t for t, _ in run if t - t0 >= 1e9]
    beat = [round((t - t0) / interval) for t, _ in run]
    # A silent beat: a step of more than one beat between neighbouring clicks.
    silent += sum(b - a - 1 for a, b in zip(beat, beat[1:]) if b - a > 1)
    cut += sum(p < 0.9 * usual for _, p in run)
    cut_first += run[0][1] < 0.9 * usual
    if len(late) < 3:
        continue
    kl = [round((t - t0) / interval) for t in late]
    mk, mt = statistics.fmean(kl), statistics.fmean(late)
    slope = sum((a - mk) * (b - mt) for a, b in zip(kl, late)) / sum((a - mk) ** 2 for a in kl)
    d = [(t - (mt + slope * (b - mk))) / 1e6 for (t, _), b in zip(run[:4], beat[:4])]
    for i, x in enumerate(d):
        fours[i].append(x)
    whole += all(abs(x) <= 1 for x in d)
    print(f"Start at {key / 1e9:.3f} s: {len(run)} clicks, first four from the grid "
          + " ".join(f"{x:+.3f}" for x in d) + f" ms; key to sound {(t0 - key) / 1e6:.1f} ms")

n = len(fours[0])
for i, f in enumerate(fours):
    if f:
        print(f"click {i + 1} from the grid, ms ({len(f)}): {summary(f)}; "
              f"within 1 ms {sum(abs(x) <= 1 for x in f)}")
print(f"Starts with all four within 1 ms of the grid: {whole} of {n}")
print(f"beats without a click: {silent}; clicks cut: {cut} (first clicks {cut_first}); "
      f"usual peak {usual:.0f}")
if to_sound:
    print(f"key to the first sound, ms ({len(to_sound)}): {summary(to_sound)}")

if history:
    db, offset_ns = history
    starts = [r[0] * 1e6 - int(offset_ns) for r in sqlite3.connect(db).execute(
        "SELECT started_utc_ms FROM runs ORDER BY started_utc_ms")]
    first = []
    for start in starts:
        # The stored ms is the wall clock cut down to the ms: the Start came up to 1 ms after it.
        after = [t for t, _ in clicks if t >= start - 5e6]
        if after:
            first.append((after[0] - start) / 1e6)
    if first:
        print(f"first click after its Start (run history), ms ({len(first)}): {summary(first)}; "
              f"within 2 ms {sum(x <= 2 for x in first)}")

arms_path = os.environ.get("ARMS")
if arms_path:
    interval_ms = 60000 // int(bpm)
    offset = int(os.environ["OFFSET_NS"])
    armed = []
    pattern = re.compile(r"^\d+\s+(\d+\.\d+) timerfd_settime\(\d+, \d+, \{it_interval="
                         r"\{tv_sec=(\d+), tv_nsec=(\d+)\}, it_value=\{tv_sec=(\d+), tv_nsec=(\d+)\}")
    for line in open(arms_path):
        m = pattern.match(line)
        if not m:
            continue
        wall, isec, insec, vsec, vnsec = m.groups()
        if int(isec) * 1000 + int(insec) // 1_000_000 != interval_ms or int(vsec) + int(vnsec) == 0:
            continue
        sec, frac = wall.split(".")
        armed.append(int(sec) * 10**9 + int(frac.ljust(9, "0")) - offset)
    # The first arming after each Start's key: later ones (none at a steady rate) are not starts.
    starts = []
    for k, key in enumerate(keys):
        end = keys[k + 1] if k + 1 < len(keys) else float("inf")
        mine = [a for a in armed if key <= a < end]
        if mine:
            starts.append(mine[0])
    delays = []
    for arm in starts:
        after = [t for t, _ in clicks if arm - 2e6 <= t < arm + interval / 2]
        if after:
            delays.append((after[0] - arm) / 1e6)
    if delays:
        v = sorted(delays)
        p90 = v[min(len(v) - 1, int(0.9 * (len(v) - 1) + 0.5))]
        print(f"first click after its beat (timer armed), ms ({len(delays)} of {len(starts)} "
              f"Starts): {summary(delays)}, p90 {p90:.3f}; "
              f"within 2 ms {sum(x <= 2 for x in delays)}")
