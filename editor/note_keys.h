// Patch editor: the computer keys and the keyboard panels' drawn keys, which play the patch's keyboards
// as notes of a MIDI input do.
#pragma once

#include <SDL.h>

// One octave in a tracker's layout on the lower letter row: Z S X D C V G B H N J M are C to B (white keys
// on the row, black keys on the row above). Minus and equals, or the keypad's minus and plus, move the octave.
// S and B are also the editor's save and back-view keys, so the letters play only while the keys are on:
// Tab, or the keyboard panel's KEYS lamp, turns them on and off.
class NOTE_KEYS {
public:
    static constexpr int kNotes = 12;
    static constexpr int kLowestOctave = 0;
    static constexpr int kHighestOctave = 7;

    // A key going down or up; true when it was taken here.
    bool key(SDLKey key, bool down);
    // Note 0..11 (C..B) of the keys' octave pressed or let go, as a MIDI note-on or note-off.
    void play(int note, bool down);
    void set_octave(int o);

    bool on = false;
    int octave = 4;  // the keyboards' octave: C of octave 4 is MIDI note 60

private:
    int sounding[kNotes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // MIDI note of each held key
};

// The editor's one set of keys.
NOTE_KEYS& computer_keys();
