// Synthesis engine: MIDI notes for the patch's keyboards, from a live port, the editor's keys or a tune.
#pragma once

#include <cstddef>

class GENERATOR;

// The status bytes of the messages the keyboards take (any channel in the low four bits).
constexpr unsigned char kMidiNoteOff = 0x80, kMidiNoteOn = 0x90, kMidiControl = 0xB0, kMidiPitchBend = 0xE0;

// The patch's keyboards as voices, in the order of the patch file (a sub-patch's after its parent's, in order):
// the note each holds (-1 for none) and when it started. The first kMostVoices keyboards are voices.
struct MIDI_VOICE {
    static constexpr int kMostVoices = 64;
    int held[kMostVoices];
    long long started[kMostVoices] = {};
    long long notes_played = 0;
    MIDI_VOICE();
};

// The keyboard that holds no note, else the one whose note started first (the first in file order of those),
// takes the note: it opens its gate and sends a sync pulse. With one keyboard the last note wins.
// Notes below the note table (MIDI 0 to 10) are ignored. Never allocates: safe on the render thread.
void apply_note_on(GENERATOR& patch, MIDI_VOICE& voice, int midi_note);
// Closes the gate of the keyboard holding the note (of two holding it, the one whose note started first); a note
// no keyboard holds (stolen, or never played) is ignored. -1 closes every gate.
void apply_note_off(GENERATOR& patch, MIDI_VOICE& voice, int midi_note);
// Every keyboard's pitch scaled by the bend wheel's 14-bit position (8192 at rest), over kBendSemitones.
void apply_pitch_bend(GENERATOR& patch, int position);
constexpr int kBendSemitones = 2;
// A raw MIDI message: note-on (velocity 0 as note-off), note-off, pitch bend, and the controllers all-notes-off
// and all-sound-off, on any channel; others are ignored.
void apply_midi_message(GENERATOR& patch, MIDI_VOICE& voice, const unsigned char* bytes, std::size_t size);

// The live voice: a MIDI input's messages and those another thread plays (the editor's computer keys and
// drawn keys) hold one note between them. On the rendering thread.
void apply_live_midi(GENERATOR& patch, const unsigned char* bytes, std::size_t size);
// From a thread other than the renderer, after a reload that rebuilt keyboards: the rendering thread lets go of
// every note the live voice holds (their gates closed) before its next live message.
void request_live_voice_reset();
// From one thread other than the renderer: the message waits, without a lock, for the render callback to apply
// it before its next buffer. False when too many wait already (the message is dropped).
bool queue_live_midi(unsigned char status, unsigned char note, unsigned char velocity);
// On the rendering thread: applies the waiting messages in the order they were queued.
void apply_queued_midi(GENERATOR& patch);
