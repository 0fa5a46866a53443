// Synthesis engine: the equal-tempered note table shared by keyboards, sequencers and loaders.
#pragma once

constexpr int kNoteCount = 2000;

// Entry i is the frequency of MIDI note i + 11; index with octave * 12 + note.
extern double NOTE2FREQ[kNoteCount];

void fill_NOTE2FREQ();
