// Audio host: the terminal menus that choose the sound output and driver.
#pragma once

#include "host/fsound.h"

int init_sound();
// The editor's start-up of the sound: the menus, then the set-up window (host/sound_setup_window.cpp).
int init_sound_GRFX();
int getch();
void init_terminal();
int tcatexit();
// What SIGINT, SIGTERM, SIGHUP and SIGQUIT do once the terminal menus have switched the terminal: by default
// the terminal is put back and the program dies of the signal; a program that ends itself cleanly hands in
// its own action (called on a thread of its own, so it only sets a flag).
using EndingAction = void (*)(int signal);
void set_ending_action(EndingAction action);
const char* FMOD_ErrorString(int code);

// Library callbacks that neither program installs.
void* dspcallback(void* original, void* buffer, int length, void* userdata);
int endcallback(FSOUND_STREAM* stream, void* buffer, int length, void* userdata);
