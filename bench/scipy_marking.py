#!/usr/bin/python3
"""The reference for the marking benchmark: a plain scipy pipeline on the same
signal: find_peaks (peaks half a width apart with the least prominence), then
peak_widths at the base for the bounds, then the trapezoid area of each peak
above the chord of its bounds.

    scipy_marking.py SAMPLES.f32 STEP WIDTH MIN_HEIGHT [REPEATS]

SAMPLES.f32 holds the samples as little-endian float32 (mV), STEP the time
between them and WIDTH the narrowest peak (min), MIN_HEIGHT the smallest
prominence of a peak (mV). Prints "peaks N ms T": the number of peaks found
and the best processor time of REPEATS runs (5 by default) in milliseconds.
"""
import sys
import time

import numpy as np
from scipy.integrate import trapezoid
from scipy.signal import find_peaks, peak_widths


def mark(v, step, width, min_height):
    # Peaks at least half a width apart, rising min_height above their
    # surroundings; their bounds where they come down to their bases.
    peaks, props = find_peaks(v, distance=max(1.0, width / step / 2), prominence=min_height)
    bases = (props["prominences"], props["left_bases"], props["right_bases"])
    _, _, left, right = peak_widths(v, peaks, rel_height=1.0, prominence_data=bases)
    table = []
    for apex, lo, hi in zip(peaks, np.floor(left).astype(int), np.ceil(right).astype(int)):
        segment = v[lo:hi + 1].astype(np.float64)
        chord = np.linspace(segment[0], segment[-1], segment.size)
        area = trapezoid(segment - chord, dx=step)
        height = segment[apex - lo] - chord[apex - lo]
        table.append((apex * step, lo * step, hi * step, area, height))
    return table


def main():
    path, step, width, min_height = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    repeats = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    v = np.fromfile(path, dtype="<f4")
    best = float("inf")
    table = []
    for _ in range(repeats):
        start = time.thread_time()
        table = mark(v, step, width, min_height)
        best = min(best, time.thread_time() - start)
    print(f"peaks {len(table)} ms {best * 1000.0:.3f}")


if __name__ == "__main__":
    main()
