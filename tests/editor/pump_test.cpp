#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/pump.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/fatal.h"
#include "engine/mixer_values.h"
#include "engine/vco.h"
#include "gfx/zeb_draw.h"
#include "gl_screen.h"
#include "panel_fixture.h"

namespace {

struct FatalExit {
    int status;
};

// Two real panels on a real window, and events pushed into SDL's queue as the X server would send them.
struct Pump : testing::Test {
    void SetUp() override
    {
        open_gl_screen();
        if (bibliotheque_graphique->get_index_image("KNOB") < 0)
            bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
        vco_panel.x = 100;
        vco_panel.y = 100;
        constant_panel.x = 500;
        constant_panel.y = 100;
        for (OBJET* p : panels) {
            p->toggle_all_draw_flag(1);
            p->Draw_Scene(nullptr, 1);
        }
        pump();  // whatever the window sent on its own
        for (OBJET* p : panels)
            p->messages.clear();
    }

    // The panels go with the test, as release_panels lets a scene's panels go.
    void TearDown() override { forget_widgets(); }

    // The centre of a widget on screen.
    std::pair<int, int> at(OBJET& panel, const char* name)
    {
        SPRITE* w = widget(panel, name);
        return {static_cast<int>(panel.x + w->x + w->w / 2), static_cast<int>(panel.y + w->y + w->h / 2)};
    }

    static void push_motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Uint16>(x);
        e.motion.y = static_cast<Uint16>(y);
        SDL_PushEvent(&e);
    }

    static void push_button(Uint8 type, Uint8 button, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = static_cast<Uint16>(x);
        e.button.y = static_cast<Uint16>(y);
        SDL_PushEvent(&e);
    }

    // As the editor's frame does: the window's events read, then handled.
    int pump()
    {
        SDL_PumpEvents();
        return SDL_PollEVENT_for_init(panels);
    }

    // The panel's queued messages, oldest first, as text (pointer messages as "down"/"up").
    static std::vector<std::string> queued(const OBJET& panel, const SPRITE* target = nullptr)
    {
        std::vector<std::string> all;
        for (auto m = panel.messages.rbegin(); m != panel.messages.rend(); ++m) {
            if (target && m->target != target)
                continue;
            if (m->kind == 1)
                all.push_back(m->event.type == SDL_MOUSEBUTTONDOWN ? "down" : "up");
            else
                all.push_back(m->text);
        }
        return all;
    }

    VCO vco;
    CONSTANTE constant{1.0f};
    VCO_GUI vco_panel{&vco, 0, 0, "0"};
    CONSTANTE_GUI constant_panel{&constant, 0, 0, "1"};
    PanelList panels{&vco_panel, &constant_panel};
};

} // namespace

TEST_F(Pump, LeftDragStepsOnePixelAtATimeAndKeepsThePointerInPlace)
{
    const auto [x, y] = at(vco_panel, "SLD_FREQUENCE");
    SPRITE* knob = widget(vco_panel, "SLD_FREQUENCE");
    push_motion(x, y);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(cible, knob);
    EXPECT_EQ(knob->pressed, 1);
    push_motion(x, y - 3);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(LLUPmouse_x, x);
    EXPECT_EQ(LLUPmouse_y, y);
    // The pointer itself went back to the press: its motion event arrives, and is no drag step.
    int px = -1, py = -1;
    for (int i = 0; i < 3000 && (px != x || py != y); i++) { // up to 30 s for the warp through the X server
        SDL_Delay(10);
        pump();
        SDL_GetMouseState(&px, &py);
    }
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
    push_motion(x, y + 2);
    pump();
    // Released over the other panel: the release goes where the press started.
    const auto [cx, cy] = at(constant_panel, "BUTTON_OCT_UP");
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, cx, cy);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(queued(vco_panel, knob),
              (std::vector<std::string>{"TOUCH_IN", "down", "SLD_UP", "SLD_UP", "SLD_UP", "SLD_DOWN", "SLD_DOWN", "up"}));
    EXPECT_TRUE(queued(constant_panel).empty());
    EXPECT_EQ(cible, nullptr);
    EXPECT_EQ(knob->pressed, 0);
    EXPECT_EQ(knob->changed, 1);  // so the panel delivers the messages
    const float before = vco.freq;
    vco_panel.evolue();
    EXPECT_EQ(vco.freq, before - 3 + 2);
}

// A scene rebuilt while the pointer rests on a widget: the old widget is gone, so the next
// motion only enters the new one.
// The editor looks at the window's events before the panels do: the pump takes only those the
// frame has read, so that a key arriving in between waits for the editor rather than reach a panel.
TEST_F(Pump, TakesOnlyTheEventsTheWindowHasBeenReadFor)
{
    int px = -1, py = -1;
    SDL_GetMouseState(&px, &py);
    const int x = px == 300 ? 301 : 300;
    SDL_WarpMouse(static_cast<Uint16>(x), 250); // its motion comes back through the X server
    for (int i = 0; i < 30; i++) {
        SDL_Delay(10);
        SDL_PollEVENT_for_init(panels);
    }
    SDL_GetMouseState(&px, &py);
    EXPECT_FALSE(px == x && py == 250) << "the pump read the window's events itself";
    for (int i = 0; i < 3000 && (px != x || py != 250); i++) { // up to 30 s for the X server
        SDL_Delay(10);
        pump();
        SDL_GetMouseState(&px, &py);
    }
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, 250);
}

TEST_F(Pump, ReleasedPanelsLeaveNoWidgetPointedAt)
{
    PanelList old{new VCO_GUI{&vco, 0, 0, "2"}};
    old[0]->x = vco_panel.x;
    old[0]->y = vco_panel.y;
    old[0]->toggle_all_draw_flag(1);
    old[0]->Draw_Scene(nullptr, 1);
    const auto [x, y] = at(*old[0], "SLD_FREQUENCE");
    push_motion(x, y);
    SDL_PollEVENT_for_init(old);
    ASSERT_NE(cible_touched, nullptr);
    release_panels(old);
    push_motion(x, y);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(queued(vco_panel), (std::vector<std::string>{"TOUCH_IN"}));
    EXPECT_EQ(cible_touched, widget(vco_panel, "SLD_FREQUENCE"));
}

TEST_F(Pump, HoverMovesFromWidgetToWidget)
{
    const auto [ax, ay] = at(vco_panel, "SLD_FREQUENCE");
    const auto [bx, by] = at(vco_panel, "SLD_VOLUME");
    SPRITE* a = widget(vco_panel, "SLD_FREQUENCE");
    SPRITE* b = widget(vco_panel, "SLD_VOLUME");
    push_motion(ax, ay);
    push_motion(bx, by);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(queued(vco_panel), (std::vector<std::string>{"TOUCH_IN", "TOUCH_OUT", "TOUCH_IN"}));
    EXPECT_EQ(vco_panel.messages[1].target, a);
    EXPECT_EQ(vco_panel.messages[0].target, b);
    EXPECT_EQ(a->touched, 0);
    EXPECT_EQ(b->touched, 1);
    push_motion(5, 700);  // nothing there
    pump();
    EXPECT_EQ(queued(vco_panel).back(), "TOUCH_OUT");
    EXPECT_EQ(nr_ins_touched, -1);
    EXPECT_EQ(cible_touched, nullptr);
}

TEST_F(Pump, MiddleClickDuplicatesTheWidgetUnderThePointer)
{
    const auto [x, y] = at(constant_panel, "BUTTON_OCT_UP");
    auto* original = dynamic_cast<BUTTON*>(widget(constant_panel, "BUTTON_OCT_UP"));
    const int widgets = static_cast<int>(constant_panel.children.size());
    push_motion(x, y);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, x, y);
    pump();
    ASSERT_EQ(static_cast<int>(constant_panel.children.size()), widgets + 1);
    auto* copy = dynamic_cast<BUTTON*>(constant_panel.children.front().get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->NAME), "1_sprite_" + std::to_string(widgets));
    EXPECT_STREQ(copy->on_image, original->on_image);
    EXPECT_STREQ(copy->off_image, original->off_image);
    EXPECT_EQ(copy->x, original->x);
    EXPECT_EQ(copy->y, original->y);
    EXPECT_EQ(Mpressed_flag, 1);
    push_motion(x + 1, y);
    EXPECT_EQ(pump(), 3);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, x + 1, y);
    pump();
    EXPECT_EQ(Mpressed_flag, 0);
}

TEST_F(Pump, RightClicksSelectPanelsAndForgetWidgets)
{
    // Just left of the constant panel, outside any widget: within the 10-pixel margin.
    const int x = static_cast<int>(constant_panel.x) - 8, y = static_cast<int>(constant_panel.y) + 20;
    push_motion(x, y);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x, y);
    pump();
    EXPECT_EQ(nr_objet_clk_droit, 1);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, x, y);
    pump();
    EXPECT_EQ(nr_objet_clk_droit, -1);

    // A right press on a knob sends only a press; a left drag on empty space afterwards sends nothing.
    const auto [kx, ky] = at(vco_panel, "SLD_FREQUENCE");
    SPRITE* knob = widget(vco_panel, "SLD_FREQUENCE");
    push_motion(kx, ky);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, kx, ky);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, kx, ky);
    pump();
    EXPECT_EQ(queued(vco_panel, knob), (std::vector<std::string>{"TOUCH_IN", "down"}));
    EXPECT_EQ(cible, nullptr);
    vco_panel.messages.clear();
    push_motion(5, 700);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 700);
    push_motion(5, 690);
    pump();
    for (const std::string& text : queued(vco_panel))
        EXPECT_EQ(text.find("SLD_"), std::string::npos) << text;
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 690);
    pump();
}

TEST_F(Pump, PanelsThatAreGoneGetNoMessagesAndEscapeEnds)
{
    const auto [x, y] = at(vco_panel, "SLD_FREQUENCE");
    push_motion(x, y);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    pump();
    PanelList fewer;  // the scene was rebuilt under the press
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    EXPECT_EQ(SDL_PollEVENT_for_init(fewer), 1);
    EXPECT_EQ(cible, nullptr);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&key);
    EXPECT_EQ(SDL_PollEVENT_for_init(fewer), 1);

    set_fatal_hook([](int status) { throw FatalExit{status}; });
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        pump();
    } catch (const FatalExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ESACEPPEEO\n");
    set_fatal_hook(nullptr);
}

TEST_F(Pump, ThePointedPanelIsFoundByItsRectangle)
{
    mouse_x = static_cast<int>(constant_panel.x) + 5;
    mouse_y = static_cast<int>(constant_panel.y) + 5;
    EXPECT_EQ(get_pointed_instrument(panels), 1);
    mouse_x = 5;
    mouse_y = 5;
    EXPECT_EQ(get_pointed_instrument(panels), -1);
}
