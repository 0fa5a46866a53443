#!/usr/bin/env python3
"""Generates the project's own samples in Sounds/: 16-bit stereo, 44100 Hz, canonical 44-byte header.

The sampler reads a file's header without checking it, so every file here must be exactly that
shape. The output is deterministic: running the script again rewrites identical files.
"""
import math
import os
import random
import struct
import sys

RATE = 44100


def write_wav(path, left, right):
    frames = b"".join(struct.pack("<hh", to_16(l), to_16(r)) for l, r in zip(left, right))
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16)
    header += b"data" + struct.pack("<I", len(frames))
    assert len(header) == 44
    with open(path, "wb") as f:
        f.write(header + frames)


def to_16(x):
    return max(-32767, min(32767, int(round(x * 32767))))


def normalise(signal, peak=0.8):
    top = max(abs(v) for v in signal) or 1.0
    return [v * peak / top for v in signal]


def phaser_tone(seconds=2.0, lfo_start=0.0):
    """A bright 110 Hz sawtooth through four swept all-pass stages mixed with the dry tone."""
    n = int(seconds * RATE)
    out = []
    state = [0.0] * 4
    saw_phase = 0.0
    for i in range(n):
        saw_phase = (saw_phase + 110.0 / RATE) % 1.0
        dry = 2.0 * saw_phase - 1.0
        lfo = 0.5 * (1.0 + math.sin(lfo_start + 2.0 * math.pi * 0.5 * i / RATE))
        d = (300.0 + 2500.0 * lfo) / (RATE / 2.0)
        a = (1.0 - d) / (1.0 + d)
        y = dry
        for s in range(4):
            out_s = -a * y + state[s]
            state[s] = a * out_s + y
            y = out_s
        env = min(1.0, i / 400.0) * min(1.0, (n - i) / 2000.0)
        out.append(0.5 * (dry + y) * env)
    return normalise(out)


def drum_hit(seconds=0.6):
    """A kick: a sine falling from 150 to 50 Hz under a fast decay, with a short noise click."""
    rng = random.Random(7)
    n = int(seconds * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 50.0 + 100.0 * math.exp(-t * 30.0)
        phase += 2.0 * math.pi * freq / RATE
        body = math.sin(phase) * math.exp(-t * 7.0)
        click = rng.uniform(-1.0, 1.0) * math.exp(-t * 400.0) * 0.5
        out.append(body + click)
    return normalise(out, 0.9)


def plucked_note(seconds=1.5, freq=220.0, seed=11):
    """A plucked string by the Karplus-Strong delay line: noise burst, averaged and fed back."""
    rng = random.Random(seed)
    period = int(RATE / freq)
    line = [rng.uniform(-1.0, 1.0) for _ in range(period)]
    out = []
    for i in range(int(seconds * RATE)):
        v = line[i % period]
        nxt = line[(i + 1) % period]
        line[i % period] = 0.996 * 0.5 * (v + nxt)
        out.append(v)
    return normalise(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Sounds")
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, "phaser.wav"), phaser_tone(), phaser_tone(lfo_start=math.pi / 2))
    kick = drum_hit()
    write_wav(os.path.join(folder, "drum.wav"), kick, kick)
    write_wav(os.path.join(folder, "pluck.wav"), plucked_note(seed=11), plucked_note(seed=12))


if __name__ == "__main__":
    main()
