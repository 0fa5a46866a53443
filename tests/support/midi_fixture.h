// Tests: standard MIDI files made byte by byte, so every case shows exactly what the reader gets.
#pragma once

#include <string>
#include <vector>

using MidiBytes = std::vector<unsigned char>;

inline void put_be(MidiBytes& out, unsigned long value, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A variable-length quantity, as delta times are written.
inline void put_quantity(MidiBytes& out, unsigned long value)
{
    MidiBytes groups{static_cast<unsigned char>(value & 0x7F)};
    while (value >>= 7)
        groups.insert(groups.begin(), static_cast<unsigned char>(0x80 | (value & 0x7F)));
    out.insert(out.end(), groups.begin(), groups.end());
}

inline MidiBytes midi_chunk(const std::string& id, const MidiBytes& body)
{
    MidiBytes out(id.begin(), id.end());
    put_be(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline MidiBytes midi_track(const MidiBytes& body) { return midi_chunk("MTrk", body); }

// The header chunk, then the chunks; `tracks` is the count the header claims (by default, all chunks).
inline MidiBytes midi_file(int format, int division, const std::vector<MidiBytes>& chunks, int tracks = -1)
{
    MidiBytes header;
    put_be(header, static_cast<unsigned long>(format), 2);
    put_be(header, static_cast<unsigned long>(tracks < 0 ? static_cast<int>(chunks.size()) : tracks), 2);
    put_be(header, static_cast<unsigned long>(division), 2);
    MidiBytes out = midi_chunk("MThd", header);
    for (const MidiBytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}
