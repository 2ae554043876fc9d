"""Finds click onsets in a 44.1 kHz mono 16-bit recording and compares them with the beats.

usage: click_onsets.py rec.raw rec.start beats.txt bpm
rec.start: monotonic ns when the recording began; beats.txt: monotonic ns of every beat.
"""
import array
import statistics
import sys

RATE = 44100
raw, start_path, beats_path, bpm = sys.argv[1:5]
samples = array.array("h")
with open(raw, "rb") as f:
    samples.frombytes(f.read())
rec_start = int(open(start_path).read())
beats = [int(x) for x in open(beats_path)]
interval_ms = 60000 // int(bpm)

# An onset: the first sample above the threshold after at least 20 ms below it.
threshold = 1500
quiet_needed = RATE * 20 // 1000
onsets, quiet = [], quiet_needed
for i, s in enumerate(samples):
    if abs(s) >= threshold:
        if quiet >= quiet_needed:
            onsets.append(rec_start + i * 1_000_000_000 // RATE)
        quiet = 0
    else:
        quiet += 1

def summary(values):
    v = sorted(values)
    p = lambda q: v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]
    return (f"median {statistics.median(v):.3f}, p1 {p(0.01):.3f}, p99 {p(0.99):.3f}, "
            f"min {v[0]:.3f}, max {v[-1]:.3f}, stdev {statistics.pstdev(v):.3f}")

print(f"{len(beats)} beats at {bpm} bpm (interval {interval_ms} ms), {len(onsets)} click onsets "
      f"in {len(samples) / RATE:.1f} s of recording")
if len(onsets) < 2:
    sys.exit("no clicks recorded")
gaps = [(b - a) / 1e6 for a, b in zip(onsets, onsets[1:])]
print("interval between onsets, ms:", summary(gaps))
beat_gaps = [(b - a) / 1e6 for a, b in zip(beats, beats[1:])]
print("interval between beats, ms:", summary(beat_gaps))
# The recorder's start-up offset is unknown and the clicks are regular, so the delay is known
# only up to whole intervals; the recording runs on for seconds after the last beat, so
# onsets are paired with beats counting back from the last.
shift = len(beats) - len(onsets)
delays = [(onsets[i] - beats[i + shift]) / 1e6 for i in range(len(onsets))
          if 0 <= i + shift < len(beats)]
print(f"beat to onset delay, ms ({len(delays)} paired; the recorder's "
      f"start-up offset is unknown, so only the spread counts):", summary(delays))
# The recorder's sample clock and the monotonic clock run at slightly different rates, which
# shows as a steady slope in the delays; what is left around the fitted line is the jitter.
if len(delays) > 2:
    xs = list(range(len(delays)))
    mx, my = statistics.fmean(xs), statistics.fmean(delays)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, delays)) / sum((x - mx) ** 2 for x in xs)
    resid = [y - (my + slope * (x - mx)) for x, y in zip(xs, delays)]
    print(f"delay around its trend ({slope * 1e6 / interval_ms:.0f} ppm clock slope), ms:",
          summary(resid))
