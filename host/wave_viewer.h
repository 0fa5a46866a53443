// Audio host: the player's start-up, its stream and the render callback.
#pragma once

#include <atomic>

#include "host/fsound.h"

class GENERATOR;

extern int Frequency;
extern int BufferSize;
extern GENERATOR* main_gen;
// Release-stored after main_gen is set; the callback loads it with acquire.
extern std::atomic<int> CALLBACK_READY;
extern int DISPLAY_OSCILLO;
extern float ZOOM_FACTOR;

int init_Z_MODULAR(int argc, char** argv);
int Stream_Create();
int instrument_callback(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);

// Compiles the patch into a render plan and hands the plan to the callback; call it again
// after a reload or any edit that rebinds ports. Not on the audio thread: it allocates, and
// it waits until the callback has let go of the previous plan before freeing it.
void publish_patch(GENERATOR* patch);
