#!/usr/bin/env python3
"""Reads a recording of the sink's monitor (raw 32-bit float, one channel, 48 kHz) and
prints where the sound broke off while it rang: runs of exact zeros between loud samples,
which only a stream that delivered nothing in time leaves in a null sink's mix. A ringing
tone crosses zero, it never stays there.

    gaps.py RECORDING.raw
"""
import array
import sys

RATE = 48000
LOUD = 0.003        # -50 dBFS: the sound is there
SHORTEST = 8        # samples of exact zero that make a gap (0.17 ms)
AROUND = RATE // 200  # 5 ms looked at on each side of a run


def read(path):
    samples = array.array("f")
    with open(path, "rb") as recording:
        samples.frombytes(recording.read())
    return samples


def loud_near(samples, start, end):
    return max((abs(s) for s in samples[max(start, 0):min(end, len(samples))]), default=0) >= LOUD


def gaps(samples):
    found = []
    index, count = 0, len(samples)
    while index < count:
        if samples[index] != 0.0:
            index += 1
            continue
        run = index
        while index < count and samples[index] == 0.0:
            index += 1
        if index - run >= SHORTEST and loud_near(samples, run - AROUND, run) and \
                loud_near(samples, index, index + AROUND):
            found.append((run, index - run))
    return found


def main():
    samples = read(sys.argv[1])
    loud = [i for i in range(0, len(samples), 48) if abs(samples[i]) >= LOUD]
    rang = (loud[-1] - loud[0]) / RATE if loud else 0.0
    found = gaps(samples)
    longest = max((length for _, length in found), default=0) * 1000 / RATE
    print(f"recorded {len(samples) / RATE:.1f} s, sounding {rang:.1f} s; "
          f"gaps: {len(found)}, longest {longest:.2f} ms")
    for start, length in found[:20]:
        print(f"  gap at {start / RATE:.3f} s, {length * 1000 / RATE:.2f} ms")


if __name__ == "__main__":
    main()
