// Audio host: the terminal menus that choose the sound output and driver.
#pragma once

#include "host/fsound.h"

int init_sound();
int getch();
void init_terminal();
int tcatexit();
const char* FMOD_ErrorString(int code);

// Library callbacks that neither program installs.
void* dspcallback(void* original, void* buffer, int length, void* userdata);
int endcallback(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);
