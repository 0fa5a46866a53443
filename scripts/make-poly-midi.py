#!/usr/bin/env python3
"""Writes MIDI/poly.mid, a tune for ZSY/poly.zsy: four-note chords, a fifth note that steals a voice, and a
bend of the wheel up and back. Run from the repository root."""
import struct

TICKS = 480  # a quarter note


def quantity(n):
    """A MIDI variable-length quantity."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events):
    """events: (tick, message bytes), any order; an end-of-track after the last."""
    body = b""
    now = 0
    for tick, message in sorted(events, key=lambda e: e[0]):
        body += quantity(tick - now) + bytes(message)
        now = tick
    body += quantity(0) + bytes([0xFF, 0x2F, 0x00])
    return b"MTrk" + struct.pack(">I", len(body)) + body


def main():
    chords = [[48, 55, 64, 72], [45, 57, 64, 69], [41, 53, 60, 69], [43, 55, 62, 71]]
    events = []
    for bar, chord in enumerate(chords):
        start = bar * 4 * TICKS
        for i, note in enumerate(chord):
            events.append((start + i * 20, [0x90, note, 96]))
            events.append((start + 4 * TICKS - 40, [0x80, note, 0]))
    # On the last chord a fifth note steals the voice of the chord's first note, and the wheel bends up and back.
    last = 3 * 4 * TICKS
    events.append((last + 2 * TICKS, [0x90, 79, 100]))
    events.append((last + 4 * TICKS - 40, [0x80, 79, 0]))
    for step in range(9):
        bend = 8192 + int(8191 * min(step, 8 - step) / 4)
        bend = min(bend, 16383)
        events.append((last + TICKS + step * TICKS // 8, [0xE0, bend & 0x7F, bend >> 7]))
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS)
    with open("MIDI/poly.mid", "wb") as out:
        out.write(header + track(events))


if __name__ == "__main__":
    main()
