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

// Makes the patch the program's and publishes its render plan to the callback (see
// PLAN_SLOT::publish); not on the audio thread.
void publish_patch(GENERATOR* patch);
