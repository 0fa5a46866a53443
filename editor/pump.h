// Patch editor: the event pump, which turns the window's keyboard and mouse events into panel messages.
#pragma once

#include <SDL.h>

#include "editor/scene.h"

extern SDL_Event event;
extern int LLDOWNmouse_x, LLDOWNmouse_y;
extern int LLUPmouse_x, LLUPmouse_y;
extern int RRDOWNmouse_x, RRDOWNmouse_y;
extern int Lpressed_flag, Rpressed_flag, Mpressed_flag;
extern int Mbx, Mby;
extern SPRITE* cible;
extern SPRITE* cible_touched;
extern int nr_ins_touched;
extern int nr_ins_cible;
extern int nr_objet_clk_droit;

// Handles every event already queued (SDL_PumpEvents reads the window's): 1 when a message was queued or a
// press or release recorded, 3 when the pointer moved with the middle button held, else 0.
int SDL_PollEVENT_for_init(PanelList panels);
// The panels are going: no widget stays hovered or held, so no event reaches a freed one.
void forget_widgets();
// The index of the first panel whose rectangle holds the pointer, or -1.
int get_pointed_instrument(const PanelList& panels);
