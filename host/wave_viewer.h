// Audio host: the player's start-up and its stream (wave_viewer.cpp), and the render
// callback every program renders through (render_callback.cpp).
#pragma once

#include <cstdint>

#include "host/fsound.h"

class GENERATOR;

extern int Frequency;
extern int BufferSize;
extern GENERATOR* main_gen;
extern int DISPLAY_OSCILLO;
extern float ZOOM_FACTOR;
// Draws the player's trace, a call per frame while DISPLAY_OSCILLO is 1; the player's
// start-up sets it, so that programs without a window link no drawing.
extern void (*callback_trace)(float v, int length);

int init_Z_MODULAR(int argc, char** argv);
int Stream_Create();
int instrument_callback(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);
// A block of the patch's output as 16-bit stereo frames, the same sample on both sides: the
// value times 32767 truncated toward zero, beyond [-1, 1] held at -32767 or 32767, and 0 for
// a value that is not finite.
void store_frames(const float* block, std::int16_t* samples, int count);

// Makes the patch the program's and publishes its render plan to the callback (see
// PLAN_SLOT::publish); not on the audio thread.
void publish_patch(GENERATOR* patch);
