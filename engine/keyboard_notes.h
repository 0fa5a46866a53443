// Synthesis engine: MIDI notes for the patch's keyboards, from a live port, the editor's keys or a tune.
#pragma once

#include <cstddef>

class GENERATOR;

// The status bytes of the messages the keyboards take (any channel in the low four bits).
constexpr unsigned char kMidiNoteOff = 0x80, kMidiNoteOn = 0x90, kMidiControl = 0xB0;

// The note that holds the gate open: the last one played (monophonic, last-note priority); -1 for none.
struct MIDI_VOICE {
    int held = -1;
};

// Every keyboard of the patch (sub-patches included) takes the note, opens its gate and sends a sync pulse.
// Notes below the note table (MIDI 0 to 10) are ignored. Never allocates: safe on the render thread.
void apply_note_on(GENERATOR& patch, MIDI_VOICE& voice, int midi_note);
// Closes the gates when the note is the one last played; other notes are ignored.
void apply_note_off(GENERATOR& patch, MIDI_VOICE& voice, int midi_note);
// A raw MIDI message: note-on (velocity 0 as note-off), note-off, and the controllers all-notes-off and
// all-sound-off, on any channel; others are ignored.
void apply_midi_message(GENERATOR& patch, MIDI_VOICE& voice, const unsigned char* bytes, std::size_t size);

// The live voice: a MIDI input's messages and those another thread plays (the editor's computer keys and
// drawn keys) hold one note between them. On the rendering thread.
void apply_live_midi(GENERATOR& patch, const unsigned char* bytes, std::size_t size);
// From one thread other than the renderer: the message waits, without a lock, for the render callback to apply
// it before its next buffer. False when too many wait already (the message is dropped).
bool queue_live_midi(unsigned char status, unsigned char note, unsigned char velocity);
// On the rendering thread: applies the waiting messages in the order they were queued.
void apply_queued_midi(GENERATOR& patch);
