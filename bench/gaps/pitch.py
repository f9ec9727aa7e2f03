#!/usr/bin/env python3
"""Reads a recording of the sink's monitor (raw 32-bit float, one channel, 48 kHz) that holds
one note, and prints its pitch: the strongest frequency within half a semitone of the
expected one, over 0.4 s from 0.1 s past the note's onset, and how far it is from the
expected one in cents.

    pitch.py RECORDING.raw EXPECTED_HZ
"""
import math
import sys

from gaps import LOUD, RATE, read  # the same recordings, read the same way

SKIP = RATE // 10             # past the attack
LENGTH = RATE * 2 // 5        # 0.4 s
HALF_SEMITONE = 2 ** (1 / 24)


def stretch(samples):
    onset = next((i for i, s in enumerate(samples) if abs(s) >= LOUD), None)
    if onset is None or onset + SKIP + LENGTH > len(samples):
        return None
    part = samples[onset + SKIP:onset + SKIP + LENGTH]
    # A Hann window, so that the other partials leak nothing into the one measured.
    return [s * (0.5 - 0.5 * math.cos(2 * math.pi * i / (LENGTH - 1))) for i, s in enumerate(part)]


def power(part, hz):
    """The power at `hz` (Goertzel)."""
    coefficient = 2 * math.cos(2 * math.pi * hz / RATE)
    before, last = 0.0, 0.0
    for sample in part:
        before, last = last, sample + coefficient * last - before
    return last * last + before * before - coefficient * last * before


def peak(part, low, high):
    """The frequency of the strongest power between low and high: a search by cents, then
    golden sections around the best one."""
    steps = 100
    ratio = (high / low) ** (1 / steps)
    candidates = [low * ratio ** k for k in range(steps + 1)]
    best = max(range(len(candidates)), key=lambda k: power(part, candidates[k]))
    a, b = candidates[max(best - 1, 0)], candidates[min(best + 1, steps)]
    golden = (math.sqrt(5) - 1) / 2
    for _ in range(30):
        c, d = b - golden * (b - a), a + golden * (b - a)
        if power(part, c) > power(part, d):
            b = d
        else:
            a = c
    return (a + b) / 2


def main():
    expected = float(sys.argv[2])
    part = stretch(read(sys.argv[1]))
    if part is None:
        print("pitch: no note long enough")
        sys.exit(1)
    hz = peak(part, expected / HALF_SEMITONE, expected * HALF_SEMITONE)
    print(f"pitch {hz:.2f} Hz, {1200 * math.log2(hz / expected):+.2f} cents from {expected:g} Hz")


if __name__ == "__main__":
    main()
