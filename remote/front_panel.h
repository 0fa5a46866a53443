// Remote control: the eight-button front panel that the port word drives.
#pragma once

#include <atomic>

// Written by connection threads, read by the control loop.
extern std::atomic<int> PORT_A;

extern int nr_vco_selected;
extern int nr_vca_selected;
extern int toggle_BUTTON_1, toggle_BUTTON_2, toggle_BUTTON_3, toggle_BUTTON_4;
extern float toggle_BUTTON_1_time, toggle_BUTTON_2_time, toggle_BUTTON_3_time, toggle_BUTTON_4_time;

// The player's start-up state of the panel.
void reset_front_panel();
