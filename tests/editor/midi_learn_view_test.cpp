// MIDI learn in the window: every knob and button a right click lands on names a key a controller drives, and a
// controller's move turns it as the panel would show the value it gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/effects_gui.h"
#include "editor/scene_view.h"
#include "editor/seq_gui.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "gfx/zeb_draw.h"
#include "gl_screen.h"
#include "host/midi_control.h"
#include "host/midi_learn_view.h"
#include "scene_fixture.h"

namespace {

struct Control {
    std::size_t panel;
    std::size_t child;
    int x, y; // the centre of its picture in the window
};

// The knobs and buttons drawn inside the window, by their panel and their place in its view.
std::vector<Control> controls_drawn(const PanelList& panels)
{
    std::vector<Control> all;
    for (std::size_t p = 0; p < panels.size(); p++) {
        OBJET& panel = *panels[p];
        if (panel.view_mode == 2)
            continue;
        for (std::size_t c = 0; c < panel.current->size(); c++) {
            SPRITE& s = *(*panel.current)[c];
            if (!dynamic_cast<SLIDER*>(&s) && !dynamic_cast<BUTTON*>(&s))
                continue;
            const DRAWN_RECT r = s.drawn_rect();
            const int x = static_cast<int>(r.cx + panel.x), y = static_cast<int>(r.cy + panel.y);
            if (x >= 0 && x < kScreenW && y >= 0 && y < kScreenH)
                all.push_back({p, c, x, y});
        }
    }
    return all;
}

// A press and a release of the left button on the widget, and a frame of its panel.
void click(OBJET& panel, SPRITE* target)
{
    for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        MESSAGE m = event_message(type, target);
        m.event.button.button = SDL_BUTTON_LEFT;
        panel.ajoute_message(m);
    }
    panel.evolue();
}

SPRITE& sprite_of(const PanelList& panels, const Control& c) { return *(*panels[c.panel]->current)[c.child]; }

// The control's key, learnt where it is drawn, binds without a message; after the controller's top and bottom
// positions a knob turns as the panel built anew from the module shows it, and a click on a button turns its flag
// over.
void expect_learnable(Shown& shown, const Control& c)
{
    const PanelList& panels = shown.scene.panels;
    SPRITE& s = sprite_of(panels, c);
    SCOPED_TRACE(s.NAME);
    const LEARNABLE learnable = learnable_at(panels, c.x, c.y);
    const bool knob = dynamic_cast<SLIDER*>(&s) != nullptr;
    if (learnable.module.empty()) {
        const bool delay_time =
            dynamic_cast<DELAY_GUI*>(panels[c.panel]) && std::string(s.NAME).find("SLD_TIME") != std::string::npos;
        EXPECT_TRUE(!knob || dynamic_cast<SEQ_GUI*>(panels[c.panel]) || delay_time) << "a knob that cannot be learnt";
        return;
    }
    std::vector<std::string> messages;
    std::vector<MIDI_CONTROL> bound =
        bind_controls(shown.patch, {{1, learnable.module, learnable.knob}}, "learn.midi", &messages);
    ASSERT_EQ(bound.size(), 1u) << messages.front();
    const MIDI_LEARN learn({{1, learnable.module, learnable.knob}});
    for (const int position : {127, 0}) {
        apply_controller(bound, 1, position);
        follow_bound_controls(shown.patch, panels, learn);
        if (knob) {
            PanelList fresh;
            initialise_gui_from_current(fresh);
            EXPECT_EQ(s.angle, sprite_of(fresh, c).angle) << learnable.knob << " at " << position;
            release_panels(fresh);
            continue;
        }
        // A click on the button after the controller turns the flag over.
        const int flag = *bound[0].button;
        click(*panels[c.panel], &s);
        EXPECT_EQ(*bound[0].button, 1 - flag) << learnable.knob << " clicked after " << position;
        bound[0].side = -1;
    }
}

} // namespace

// In every demo patch, each panel scrolled into the window in turn: a knob of any panel but the sequencer's steps
// and the delay's time (a new time makes a ring) is learnable where it is drawn, and follows its controller.
TEST(MidiLearnView, EveryKnobDrawnIsLearnableAndFollowsTheControllerAsThePanelShowsIt)
{
    load_pictures();
    for (const std::string& path : demo_patches()) {
        SCOPED_TRACE(path);
        Shown shown(path);
        const PanelList& panels = shown.scene.panels;
        for (std::size_t p = 0; p < panels.size(); p++) {
            shown.view.show(panels[p]);
            for (const Control& c : controls_drawn(panels))
                if (c.panel == p)
                    expect_learnable(shown, c);
        }
    }
}
