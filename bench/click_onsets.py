# SPDX-License-Identifier: GPL-3.0-or-later
"""Finds click onsets in a 44.1 kHz mono 16-bit recording and compares them with the beats.

usage: click_onsets.py rec.raw rec.times|rec.start beats.txt|- bpm [name]
rec.times: "sample ns" lines, when the block from that sample on arrived (bench_click_grid
record); rec.start:
one monotonic ns, when the recording began (coarse: delays then tell only their spread).
beats.txt: "due-ns [first]" lines, when each click should sound (first: 1 for the first click
after the output was readied); "-" when the beats are not known (a peer metronome).
"""
import array
import statistics
import sys

RATE = 44100


def load(raw, times_path):
    """The samples, and a map from sample index to monotonic ns with a note on how it was made."""
    samples = array.array("h")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    # Sample index to monotonic ns: a line fitted to the recorder's stamps, or its start alone.
    lines = [l.split() for l in open(times_path) if l.strip()]
    if len(lines) > 10 and len(lines[0]) == 2:
        # A block reaches the recorder when the sink renders it, never before: the earliest
        # arrival in each second (after the recorder's first 2 s) lies on the line from sample
        # index to monotonic time, whose slope is the sink's clock against the process clock.
        pairs = [(int(a), int(b)) for a, b in lines]
        floor = {}
        for a, b in pairs:
            if a > 2 * RATE:
                k, off = a // RATE, b - a * 1e9 / RATE
                if k not in floor or off < floor[k][1]:
                    floor[k] = (a, off)
        pts = sorted(floor.values())
        if len(pts) > 2:
            mx = statistics.fmean(a for a, _ in pts)
            my = statistics.fmean(o for _, o in pts)
            slope = (sum((a - mx) * (o - my) for a, o in pts) /
                     sum((a - mx) ** 2 for a, _ in pts))
        else:
            mx, my, slope = 0, min(b - a * 1e9 / RATE for a, b in pairs), 0.0
        spread = [o - (my + slope * (a - mx)) for a, o in pts] or [0]
        note = (f"sink clock {-slope * RATE / 1e9 * 1e6:+.0f} ppm against the process clock, "
                f"earliest arrivals around their line {min(spread) / 1e6:.3f} .. "
                f"{max(spread) / 1e6:.3f} ms")
        return samples, (lambda i: i * 1e9 / RATE + my + slope * (i - mx)), True, note
    start = int(lines[0][0])
    return (samples, (lambda i: start + i * 1e9 / RATE), False,
            "recorder start only: absolute delays unknown")


def find_onsets(samples):
    """An onset: the first sample above the threshold after at least 20 ms below it."""
    threshold = 1500
    quiet_needed = RATE * 20 // 1000
    onsets, quiet = [], quiet_needed
    for i, s in enumerate(samples):
        if abs(s) >= threshold:
            if quiet >= quiet_needed:
                onsets.append(i)
            quiet = 0
        else:
            quiet += 1
    return onsets


def summary(values):
    v = sorted(values)
    p = lambda q: v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]
    return (f"median {statistics.median(v):.3f}, p1 {p(0.01):.3f}, p99 {p(0.99):.3f}, "
            f"min {v[0]:.3f}, max {v[-1]:.3f}, sd {statistics.pstdev(v):.3f}")


def p99_abs(values, q=0.99):
    v = sorted(abs(x) for x in values)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


def grid_errors(onset_ns, interval_ms):
    """Each onset's distance (ms) from the line fitted to the onsets, beat by beat: the grid the
    clicks keep, at the rate they keep it (a peer that follows its sink's clock drifts against the
    process clock, and the line follows it)."""
    beats, k = [0], 0
    for a, b in zip(onset_ns, onset_ns[1:]):
        k += max(1, round((b - a) / 1e6 / interval_ms))
        beats.append(k)
    mk, mt = statistics.fmean(beats), statistics.fmean(onset_ns)
    slope = (sum((x - mk) * (t - mt) for x, t in zip(beats, onset_ns)) /
             sum((x - mk) ** 2 for x in beats))
    return [(t - mt - slope * (x - mk)) / 1e6 for x, t in zip(beats, onset_ns)]


def main():
    raw, times_path, beats_path, bpm = sys.argv[1:5]
    name = sys.argv[5] if len(sys.argv) > 5 else "clicks"
    interval_ms = 60000 / int(bpm)
    samples, at, absolute, stamp_note = load(raw, times_path)
    onsets = find_onsets(samples)
    print(f"== {name}: {len(onsets)} click onsets in {len(samples) / RATE:.1f} s at {bpm} bpm "
          f"(interval {interval_ms:.3f} ms); {stamp_note}")
    if len(onsets) < 2:
        sys.exit("no clicks recorded")
    onset_ns = [at(i) for i in onsets]

    beats = []
    if beats_path != "-":
        for l in open(beats_path):
            f = l.split()
            if f:
                beats.append((int(f[0]), len(f) > 1 and f[1] == "1"))

    # Intervals: between neighbouring onsets, leaving out the gaps of a restart. The same after the
    # first 2 s of clicking, once the player has learnt the sink's rate.
    gaps, late_errors = [], []
    for a, b in zip(onset_ns, onset_ns[1:]):
        g = (b - a) / 1e6
        if g < 1.5 * interval_ms:
            gaps.append(g)
            if a - onset_ns[0] >= 2e9:
                late_errors.append(g - interval_ms)
    errors = [g - interval_ms for g in gaps]
    print(f"interval between onsets, ms ({len(gaps)}): {summary(gaps)}")
    print(f"interval error, ms: |p99| {p99_abs(errors):.3f}, worst {max(abs(e) for e in errors):.3f}")
    if late_errors:
        print(f"interval error after the first 2 s, ms ({len(late_errors)}): |p99| "
              f"{p99_abs(late_errors):.3f}, worst {max(abs(e) for e in late_errors):.3f}")
    # Each run (clicks less than a second apart) on its own grid, from its third second on.
    g, run = [], [onset_ns[0]]
    for t in onset_ns[1:] + [float("inf")]:
        if t - run[-1] < 1e9:
            run.append(t)
            continue
        settled = [x for x in run if x - run[0] >= 2e9]
        if len(settled) > 2:
            g += grid_errors(settled, interval_ms)
        run = [t]
    if g:
        print(f"against the grid the clicks keep after the first 2 s, ms ({len(g)}): |p99.9| "
              f"{p99_abs(g, 0.999):.3f}, worst {max(abs(e) for e in g):.3f}, "
              f"later than it by over 2 ms {sum(e > 2 for e in g)}")
    sample_gaps = [(b - a) * 1000 / RATE for a, b in zip(onsets, onsets[1:])
                   if (b - a) * 1000 / RATE < 1.5 * interval_ms]
    sample_errors = [g - interval_ms for g in sample_gaps]
    print(f"the same counted in the sink's samples, ms: |p99| {p99_abs(sample_errors):.3f}, "
          f"worst {max(abs(e) for e in sample_errors):.3f}")

    if beats and absolute:
        # Each beat with the onset nearest to it, within half an interval.
        delays, first_delays, late_delays, missing = [], [], [], 0
        j = 0
        for due, first in beats:
            while j + 1 < len(onset_ns) and abs(onset_ns[j + 1] - due) < abs(onset_ns[j] - due):
                j += 1
            d = (onset_ns[j] - due) / 1e6
            if abs(d) > interval_ms / 2:
                missing += 1
                continue
            (first_delays if first else delays).append(d)
            if not first and due - beats[0][0] >= 2e9:
                late_delays.append(d)
        print(f"beat to onset delay, ms ({len(delays)} beats, {missing} without a click): "
              f"{summary(delays)}")
        if late_delays:
            print(f"delay after the first 2 s, ms ({len(late_delays)}): {summary(late_delays)}")
        if first_delays and len(first_delays) < len(beats):
            print(f"first click after the output was readied, delay ms ({len(first_delays)}): "
                  f"{summary(first_delays)}")


if __name__ == "__main__":
    main()
