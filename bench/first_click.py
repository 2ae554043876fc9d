"""The first click of each Start against the Start, from a monitor recording and the run history.

usage: first_click.py rec.raw rec.times history.sqlite realtime-minus-monotonic-ns bpm
Each run in the history began (started_utc_ms, the wall clock at the Start) with its first beat;
the next beat is due one interval later. For each run: the delay of the first onset after the
Start, and of the onset nearest the second beat, in ms.
"""
import sqlite3
import statistics
import sys

from click_onsets import RATE, find_onsets, load, summary

raw, times_path, db, offset_ns, bpm = sys.argv[1:6]
interval_ns = 60e9 / int(bpm)
samples, at, absolute, note = load(raw, times_path)
if not absolute:
    sys.exit("the recording has no stamps to place the clicks with")
onset_ns = [at(i) for i in find_onsets(samples)]
runs = [r[0] for r in sqlite3.connect(db).execute(
    "SELECT started_utc_ms FROM runs ORDER BY started_utc_ms")]
print(f"== {len(runs)} Starts, {len(onset_ns)} click onsets at {bpm} bpm; {note}")
first, second = [], []
for ms in runs:
    start = ms * 1e6 - int(offset_ns)
    # The stored ms is the wall clock cut down to the ms: the Start came up to 1 ms after it.
    after = [t for t in onset_ns if t >= start - 5e6]
    if not after:
        continue
    d1 = (after[0] - start) / 1e6
    near = min(after, key=lambda t: abs(t - start - interval_ns))
    d2 = (near - start - interval_ns) / 1e6
    first.append(d1)
    second.append(d2)
    print(f"start at {start / 1e9:.3f} s: first click {d1:+.3f} ms after it, second "
          f"{d2:+.3f} ms after its beat")
if first:
    print(f"first click delay, ms ({len(first)}): {summary(first)}")
    print(f"second click delay, ms ({len(second)}): {summary(second)}")
