// Helpers for panel tests: messages as the event pump queues them, and a look at what a panel shows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/panel_kit.h"

// The widget of a panel by short name; the test fails when the view lacks it.
inline SPRITE* widget(OBJET& panel, const char* short_name)
{
    SPRITE* s = panel.get_SPRITE_by_name(short_name);
    EXPECT_NE(s, nullptr) << short_name;
    return s;
}

inline std::string caption(OBJET& panel, const char* label)
{
    auto* l = dynamic_cast<LABEL*>(panel.get_SPRITE_by_name(label));
    return l ? l->caption : "(no " + std::string(label) + ")";
}

inline std::string picture(OBJET& panel, const char* sprite)
{
    SPRITE* s = panel.get_SPRITE_by_name(sprite);
    return s ? s->sprite_NAME : "(no " + std::string(sprite) + ")";
}

// Drag steps on a knob, then one frame of the panel.
inline void drag(OBJET& panel, const char* knob, int steps, bool down)
{
    SPRITE* target = widget(panel, knob);
    for (int i = 0; i < steps; i++)
        panel.ajoute_message(text_message(down ? "SLD_DOWN" : "SLD_UP", target));
    panel.evolue();
}

// A press and a release of a mouse button on a widget, in one frame.
inline void click(OBJET& panel, const char* short_name, int button = 1)
{
    SPRITE* target = widget(panel, short_name);
    for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        MESSAGE m = event_message(type, target);
        m.event.button.button = static_cast<Uint8>(button);
        panel.ajoute_message(m);
    }
    panel.evolue();
}
