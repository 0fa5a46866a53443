/*
 * Turns computer key presses into live MIDI notes over one octave. key() sorts each event into the
 * on/off switch, a note or an octave move, and its result tells the caller whether the event was
 * used up. play() does the sending and remembers in sounding what each key started, so that a
 * release ends that same note.
 */
#include "editor/note_keys.h"

#include "engine/keyboard_notes.h"

namespace {

constexpr SDLKey kLayout[NOTE_KEYS::kNotes] = {SDLK_z, SDLK_s, SDLK_x, SDLK_d, SDLK_c, SDLK_v,
                                               SDLK_g, SDLK_b, SDLK_h, SDLK_n, SDLK_j, SDLK_m};
constexpr unsigned char kVelocity = 100;
// The keyboards' note 1 of octave o (C) is MIDI note 12 o + 12.
constexpr int kMidiOfOctaveZero = 12;

int octave_step(SDLKey key)
{
    switch (key) {
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return -1;
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
        return 1;
    default:
        return 0;
    }
}

} // namespace

bool NOTE_KEYS::key(SDLKey key, bool down)
{
    if (key == SDLK_TAB) {
        if (down)
            on = !on;
        return true;
    }
    if (!on)
        return false;
    for (int note = 0; note < kNotes; note++)
        if (kLayout[note] == key) {
            play(note, down);
            return true;
        }
    if (const int step = octave_step(key)) {
        // The release is reported as taken too, though only the press moves the octave.
        if (down)
            set_octave(octave + step);
        return true;
    }
    return false;
}

void NOTE_KEYS::play(int note, bool down)
{
    if (note < 0 || note >= kNotes)
        return;
    int& held = sounding[note];
    // A repeated press of a held key sends nothing, nor does a release without a press.
    if (down && held < 0) {
        // Octave 4, note 9 gives 12 + 48 + 9 = 69.
        held = kMidiOfOctaveZero + kNotes * octave + note;
        queue_live_midi(kMidiNoteOn, static_cast<unsigned char>(held), kVelocity);
    } else if (!down && held >= 0) {
        // The note that was played, even when the octave moved meanwhile.
        queue_live_midi(kMidiNoteOff, static_cast<unsigned char>(held), 0);
        held = -1;
    }
}

void NOTE_KEYS::set_octave(int o) { octave = o < kLowestOctave ? kLowestOctave : o > kHighestOctave ? kHighestOctave : o; }

NOTE_KEYS& computer_keys()
{
    static NOTE_KEYS keys;
    return keys;
}
