// Audio host: standard MIDI files, whose notes play the patch's keyboards (engine/keyboard_notes.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/keyboard_notes.h"

// One channel message of a tune, at the frame (44100 per second) before which it applies.
struct MIDI_EVENT {
    long long frame;
    unsigned char bytes[3];
};

struct MIDI_TUNE {
    std::vector<MIDI_EVENT> events; // notes, controllers and pitch bends, in the order they apply
    long long end_frame = 0;        // the frame of the last event of any kind, end of track included
};

// Reads a standard MIDI file (format 0 or 1, ticks per quarter note, tempo map honoured).
// Returns false with a one-line reason in *error when the file is unreadable or malformed.
bool read_midi_file(const std::string& path, MIDI_TUNE* tune, std::string* error);
bool parse_midi(const std::vector<unsigned char>& bytes, MIDI_TUNE* tune, std::string* error);

// Renders `frames` frames in pieces split at the events due inside the buffer: event i of `count` (in time
// order) is applied before the frame at offset_of(i); events at or past `frames` are left for the next buffer.
// Returns how many events were applied. Both the JACK period and the offline render go through here.
template <class OffsetOf, class Apply, class Render>
int render_in_pieces(int frames, int count, OffsetOf offset_of, Apply apply, Render render)
{
    int done = 0;
    int applied = 0;
    for (;;) {
        while (applied < count && static_cast<long long>(offset_of(applied)) <= done)
            apply(applied++);
        const long long due = applied < count ? static_cast<long long>(offset_of(applied)) : frames;
        const int end = due < frames ? static_cast<int>(due) : frames;
        render(done, end - done);
        done = end;
        if (done >= frames)
            return applied;
    }
}
