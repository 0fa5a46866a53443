// Audio host: the sound library layer the programs play through (outputs, streams; the samples are the engine's store).
#pragma once

#include "engine/sample_store.h"
#include "engine/sound_error.h"

struct FSOUND_STREAM;

// Fills `length` bytes of interleaved signed 16-bit stereo; called from the mixing thread.
using FSOUND_STREAMCALLBACK = int (*)(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);

// Receives each MIDI message of the output's MIDI input, on the thread that calls the stream callback,
// between two calls: the message applies from the next frame the stream callback fills.
using FSOUND_MIDICALLBACK = void (*)(FSOUND_STREAM* stream, const unsigned char* bytes, int size, void* userdata);

// Output numbers as the set-up menu passes them.
enum SoundOutputNumber {
    kOutputNoSound = 0,
    kOutputOss = 4,
    kOutputEsd = 5,
    kOutputAlsa = 6,
    kOutputJack = 13,
};

float FSOUND_GetVersion();
int FSOUND_SetOutput(int output);
int FSOUND_GetOutput();
int FSOUND_GetNumDrivers();
const char* FSOUND_GetDriverName(int id);
int FSOUND_SetDriver(int driver);
int FSOUND_Init(int mixrate, int maxchannels, unsigned int flags);
void FSOUND_Close();
int FSOUND_GetError();

FSOUND_STREAM* FSOUND_Stream_Create(FSOUND_STREAMCALLBACK callback, int length, unsigned int mode, int samplerate,
                                    void* userdata);
// Only outputs with a MIDI input (JACK) call it.
int FSOUND_Stream_SetMidiCallback(FSOUND_STREAM* stream, FSOUND_MIDICALLBACK callback);
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
int FSOUND_Stream_Stop(FSOUND_STREAM* stream);
int FSOUND_Stream_Close(FSOUND_STREAM* stream);
