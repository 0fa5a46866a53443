#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "editor/patching.h"
#include "editor/scene_view.h"
#include "editor/scene_wires.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/note_table.h"
#include "gfx/font_engine.h"
#include "patchfile/zsy_links.h"
#include "gfx/zeb_draw.h"
#include "gl_screen.h"
#include "panel_fixture.h"
#include "scene_fixture.h"

namespace {

constexpr int kWindowW = 1024;
constexpr int kWindowH = 768;

std::string text(const Box& b)
{
    std::ostringstream out;
    out << "(" << b.x << ", " << b.y << " " << b.w << "x" << b.h << ")";
    return out.str();
}

std::string who(const OBJET* p) { return std::string(typeid(*p).name()) + " " + p->sprite_NAME; }

// Every panel's place and what it shows: two equal snapshots are the same scene.
std::string snapshot(const PanelList& panels)
{
    std::ostringstream out;
    for (const OBJET* p : panels)
        out << who(p) << " " << text(box_of(*p)) << " view " << p->view_mode << " list "
            << (p->current == &p->children ? "front" : p->current == &p->back_children ? "back" : "other") << "\n";
    return out.str();
}

// No two panels share a pixel, no jack lies on a panel (where it would cover a caption or a control) or on
// another panel's jack, and at the top-left of the scene nothing is cut by the window's edges.
void expect_laid_out(const Shown& s, const std::string& when)
{
    SCOPED_TRACE(when);
    const PanelList& panels = s.scene.panels;
    std::vector<std::pair<Box, std::string>> jacks;
    for (const Connection& c : connections(s.scene))
        for (const Jack& j : {c.from, c.to})
            jacks.push_back({jack_box(j), who(j.panel) + " " + j.name});
    for (std::size_t a = 0; a < panels.size(); a++) {
        const Box pa = box_of(*panels[a]);
        EXPECT_GT(pa.w, 0) << who(panels[a]);
        for (std::size_t b = a + 1; b < panels.size(); b++)
            EXPECT_FALSE(pa.overlaps(box_of(*panels[b])))
                << who(panels[a]) << " " << text(pa) << " and " << who(panels[b]) << " " << text(box_of(*panels[b]));
        for (const auto& [jack, name] : jacks)
            EXPECT_FALSE(jack.overlaps(pa)) << name << " " << text(jack) << " on " << who(panels[a]) << " " << text(pa);
    }
    for (std::size_t a = 0; a < jacks.size(); a++)
        for (std::size_t b = a + 1; b < jacks.size(); b++)
            // An output's several wires share its jack.
            if (jacks[a].second != jacks[b].second) {
                EXPECT_FALSE(jacks[a].first.overlaps(jacks[b].first)) << jacks[a].second << " and " << jacks[b].second;
            }
    if (s.view.scroll_x == 0 && s.view.scroll_y == 0) {
        for (const OBJET* p : panels)
            EXPECT_TRUE(p->x >= 0 && p->y >= 0) << who(p);
        for (const auto& [jack, name] : jacks)
            EXPECT_TRUE(jack.x >= 0 && jack.y >= 0) << name << " " << text(jack);
    }
}

// The panels that have a small and a full view.
std::vector<OBJET*> two_view_panels(const PanelList& panels)
{
    std::vector<OBJET*> all;
    for (OBJET* p : panels)
        if (dynamic_cast<SEQ_GUI*>(p) || dynamic_cast<SAMPLER_GUI*>(p))
            all.push_back(p);
    return all;
}

} // namespace

// Every demo patch, in every view a person can open: front, back, back and front again, each full view
// opened one after the other, and all of them turned round twice.
TEST(SceneView, NothingOverlapsInAnyViewAndTheBackViewReturnsToTheSameScene)
{
    load_pictures();
    for (const std::string& path : demo_patches()) {
        SCOPED_TRACE(path);
        Shown s(path);
        const std::string start = snapshot(s.scene.panels);
        expect_laid_out(s, "front");
        s.view.key(SDLK_b);
        expect_laid_out(s, "back");
        s.view.key(SDLK_b);
        EXPECT_EQ(snapshot(s.scene.panels), start) << "B twice";
        for (OBJET* p : two_view_panels(s.scene.panels)) {
            const float area = p->w * p->h;
            click(*p, "VIEW");
            EXPECT_GT(p->w * p->h, area) << who(p) << " opens its full view";
            EXPECT_TRUE(s.view.follow_views());
            expect_laid_out(s, who(p) + " full");
        }
        const std::string full = snapshot(s.scene.panels);
        s.view.key(SDLK_b);
        expect_laid_out(s, "back of the full views");
        s.view.key(SDLK_b);
        EXPECT_EQ(snapshot(s.scene.panels), full) << "B twice with full views";
        EXPECT_FALSE(s.view.follow_views());
    }
}

// The demo patch's scene is wider and taller than the window: the arrows scroll up to its edges and no
// further, Home returns to its top-left, and a widget is found under the pointer where it is at every step.
TEST(SceneView, ScrollingStopsAtTheScenesEdges)
{
    load_pictures();
    Shown s("ZSY/ZZZ.zsy");
    const std::string start = snapshot(s.scene.panels);
    ASSERT_GT(s.view.scene_w, kWindowW);
    ASSERT_GT(s.view.scene_h, kWindowH);
    auto* vco = dynamic_cast<VCO_GUI*>(s.scene.panels.back());
    for (OBJET* p : s.scene.panels)
        if (auto* v = dynamic_cast<VCO_GUI*>(p))
            vco = v;
    ASSERT_NE(vco, nullptr);
    SPRITE* knob = widget(*vco, "SLD_FREQUENCE");

    // The scene's right and bottom edges, with the jacks there, as far as they reach.
    const auto far_edges = [&s] {
        float right = 0, bottom = 0;
        for (const OBJET* p : s.scene.panels) {
            right = std::max(right, p->x + p->w);
            bottom = std::max(bottom, p->y + p->h);
        }
        for (const Connection& c : connections(s.scene))
            for (const Jack& j : {c.from, c.to}) {
                const Box b = jack_box(j);
                right = std::max(right, b.x + b.w);
                bottom = std::max(bottom, b.y + b.h);
            }
        return std::pair{right, bottom};
    };
    const struct {
        SDLKey key;
        float Box::*moved;
        float step;
    } arrows[] = {{SDLK_RIGHT, &Box::x, -1}, {SDLK_DOWN, &Box::y, -1}, {SDLK_LEFT, &Box::x, 1}, {SDLK_UP, &Box::y, 1}};
    for (const auto& a : arrows) {
        float before = box_of(*vco).*a.moved;
        int moves = 0;
        for (int press = 0; press < 200; press++) {
            EXPECT_TRUE(s.view.key(a.key));
            const float now = box_of(*vco).*a.moved;
            if (now == before)
                break;
            EXPECT_GT((now - before) * a.step, 0) << "moves the right way";
            before = now;
            moves++;
            // The knob's place in the panel, seen through the scroll.
            mouse_x = static_cast<int>(vco->x + knob->x + knob->w / 2);
            mouse_y = static_cast<int>(vco->y + knob->y + knob->h / 2);
            EXPECT_EQ(vco->get_pointed_object(), knob);
        }
        EXPECT_GT(moves, 0) << "the scene scrolls";
        EXPECT_LT(moves, 200) << "and stops";
    }
    EXPECT_EQ(s.view.scroll_x, 0);
    EXPECT_EQ(s.view.scroll_y, 0);
    for (int press = 0; press < 100; press++) {
        s.view.key(SDLK_RIGHT);
        s.view.key(SDLK_DOWN);
    }
    const auto [right, bottom] = far_edges();
    EXPECT_LE(right, kWindowW);
    EXPECT_GT(right, kWindowW - 64) << "the right edge shows at the window's";
    EXPECT_LE(bottom, kWindowH);
    EXPECT_GT(bottom, kWindowH - 64) << "the bottom edge shows at the window's";
    s.view.key(SDLK_HOME);
    EXPECT_EQ(snapshot(s.scene.panels), start);
}

// Every connection of the demo patches (none closes a loop) runs from left to right.
TEST(SceneView, SourcesStandLeftOfWhatTheyFeed)
{
    load_pictures();
    for (const std::string& path : demo_patches()) {
        SCOPED_TRACE(path);
        Shown s(path);
        for (const Connection& c : connections(s.scene)) {
            const Box from = jack_box(c.from), to = jack_box(c.to);
            EXPECT_LT(from.x + from.w, to.x) << who(c.from.panel) << " feeds " << who(c.to.panel) << " " << c.to.name;
        }
    }
}

// The scene drawn with its wires and without: inside every panel shown, not a pixel differs, as the cables
// run under the panels (the demo patch's gate wires pass behind the oscillators).
TEST(SceneView, WiresLeaveThePanelsAsTheyAre)
{
    load_pictures();
    Shown s("ZSY/ZZZ.zsy");
    const auto drawn = [&s](bool wires) {
        reset_gl_screen();
        OrthoMode(0, 0, kScreenW, kScreenH);
        s.view.draw(wires);
        PerspectiveMode();
        return Shot(GL_BACK);
    };
    const Shot bare = drawn(false), wired = drawn(true);
    // Rows and columns near the edges are left out: the inner part of a panel is the panel's whatever the
    // edges' pictures do.
    constexpr int kEdge = 16;
    int compared = 0, differ = 0;
    for (const OBJET* p : s.scene.panels) {
        const Box b = box_of(*p);
        for (int y = std::max(0, static_cast<int>(b.y) + kEdge); y < std::min(kScreenH, static_cast<int>(b.y + b.h) - kEdge); y++)
            for (int x = std::max(0, static_cast<int>(b.x) + kEdge); x < std::min(kScreenW, static_cast<int>(b.x + b.w) - kEdge); x++) {
                compared++;
                differ += !(bare.at(x, y) == wired.at(x, y));
            }
    }
    // Panels fill a fifth of the window at least; the rest are the jacks' columns and the gaps between them.
    EXPECT_GT(compared, kScreenW * kScreenH / 5);
    EXPECT_EQ(differ, 0);
    int lit_apart = 0;
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            lit_apart += !(bare.at(x, y) == wired.at(x, y));
    EXPECT_GT(lit_apart, 1000) << "the wires are drawn";
}

// The pointer on a panel shows its jacks' names: something is drawn beside the panel, and not a pixel inside any
// panel of the window changes.
TEST(SceneView, JackNamesShowBesideThePointedPanelAndCoverNoPanel)
{
    load_pictures();
    if (FONTS.font_count == 0) {
        testing::internal::CaptureStdout();
        FONTS.Load_Fonts("Zeb_Engine/FONTS.TXT");
        testing::internal::GetCapturedStdout();
    }
    Shown s("ZSY/ZZZ.zsy");
    PATCHING patching(s.scene, s.view, [](const std::string&) {});
    const auto drawn = [&](int x, int y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = static_cast<Uint16>(x);
        motion.motion.y = static_cast<Uint16>(y);
        patching.event(motion);
        reset_gl_screen();
        OrthoMode(0, 0, kScreenW, kScreenH);
        s.view.draw(true);
        patching.draw();
        PerspectiveMode();
        return Shot(GL_BACK);
    };
    const auto in_a_panel = [&s](int x, int y) {
        return std::any_of(s.scene.panels.begin(), s.scene.panels.end(), [x, y](const OBJET* p) {
            const Box b = box_of(*p);
            return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
        });
    };
    const Shot unpointed = drawn(kScreenW - 1, kScreenH - 1);
    int pointed = 0;
    for (const OBJET* p : s.scene.panels) {
        const Box b = box_of(*p);
        const int cx = static_cast<int>(b.x + b.w / 2), cy = static_cast<int>(b.y + b.h / 2);
        if (cx < 0 || cy < 0 || cx >= kScreenW || cy >= kScreenH)
            continue;
        SCOPED_TRACE(who(p));
        pointed++;
        const Shot names = drawn(cx, cy);
        int beside = 0, over = 0;
        for (int y = 0; y < kScreenH; y++)
            for (int x = 0; x < kScreenW; x++)
                if (!(names.at(x, y) == unpointed.at(x, y)))
                    (in_a_panel(x, y) ? over : beside)++;
        EXPECT_GT(beside, 100);
        EXPECT_EQ(over, 0);
    }
    EXPECT_GT(pointed, 4);
}

// Every panel's resource file names a jack for each port the reader binds on its kind, and one for each
// output its kind sends, each on a row of its own.
TEST(SceneView, EveryPanelHasAJackForEachPortOfItsKind)
{
    load_pictures();
    Shown s("docs/panels.zsy");
    ASSERT_EQ(s.scene.panels.size(), 16u);
    for (OBJET* p : s.scene.panels) {
        const char* named = s.scene.get_name_by_OBJET(p);
        const std::string name = named ? named : "the sub-patch";
        SCOPED_TRACE(name);
        std::vector<std::string> inputs, outputs;
        std::map<std::pair<bool, int>, int> on_row;
        for (const Jack& j : panel_jacks(p)) {
            (j.input ? inputs : outputs).push_back(j.name);
            EXPECT_EQ(++on_row[std::pair(j.input, j.row)], 1) << j.name << " shares its row";
        }
        std::vector<std::string> ports;
        for (const std::string& port : port_names(name.c_str()))
            ports.push_back("JACK_" + port);
        if (name == "MIXER_1")  // three channels and the next one's
            ports = {"JACK_CHANNEL_00", "JACK_CHANNEL_01", "JACK_CHANNEL_02", "JACK_CHANNEL_03"};
        std::sort(ports.begin(), ports.end());
        std::sort(inputs.begin(), inputs.end());
        EXPECT_EQ(inputs, ports);
        const bool drives = name == "KEYBOARD_1" || name == "SEQUENCER_1";
        const std::vector<std::string> sent = name == "SOUND_OUTPUT_1" ? std::vector<std::string>()
                                              : drives ? std::vector<std::string>{"JACK_OUT", "JACK_GATE_OUT", "JACK_SYNC_OUT"}
                                                       : std::vector<std::string>{"JACK_OUT"};
        EXPECT_EQ(outputs, sent);
    }
}

// A patch shown with its patching, driven by the events the window would give it.
struct Patched {
    explicit Patched(const std::string& text) : shown(written(text)) { std::filesystem::remove(written("")); }
    static std::string written(const std::string& text)
    {
        const std::string path = testing::TempDir() + "scene_patched.zsy";
        if (!text.empty())
            std::ofstream(path) << text;
        return path;
    }

    // The centre of the jack of that name on the first panel that has it and that `which` takes.
    std::pair<Uint16, Uint16> centre(const std::string& jack_name, const std::function<bool(OBJET*)>& which)
    {
        for (OBJET* p : shown.scene.panels)
            if (which(p))
                if (const auto jack = find_jack(p, jack_name)) {
                    const Box b = jack_box(*jack);
                    return {static_cast<Uint16>(b.x + b.w / 2), static_cast<Uint16>(b.y + b.h / 2)};
                }
        ADD_FAILURE() << "no " << jack_name;
        return {0, 0};
    }
    std::pair<Uint16, Uint16> centre(const std::string& jack_name, const std::string& module)
    {
        return centre(jack_name, [&](OBJET* p) {
            const char* name = shown.scene.get_name_by_OBJET(p);
            return name && module == name;
        });
    }
    void drag(std::pair<Uint16, Uint16> from, std::pair<Uint16, Uint16> to)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = from.first;
        e.button.y = from.second;
        EXPECT_TRUE(patching.event(e));
        e.type = SDL_MOUSEBUTTONUP;
        e.button.x = to.first;
        e.button.y = to.second;
        patching.event(e);
    }
    void key(SDLKey sym, int mod)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = static_cast<SDLMod>(mod);
        patching.event(e);
    }
    std::vector<std::string> cables()
    {
        std::vector<std::string> all;
        for (const Connection& c : connections(shown.scene)) {
            const char* to = shown.scene.get_name_by_OBJET(c.to.panel);
            all.push_back(c.from.name + " > " + (to ? to : "?") + " " + c.to.name);
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    Shown shown;
    std::string said;
    PATCHING patching{shown.scene, shown.view, [this](const std::string& line) { said = line; }};
};

// A cable dragged from a sub-patch's output jack: a mixer's channel takes it, the sound output refuses it.
TEST(SceneView, ASubPatchsOutputFeedsAMixerChannelByCable)
{
    load_pictures();
    Patched p("BEGIN_OBJECTS_DECLARE\nGENERATOR_1;FILE=ZSY/vco.zsy;\nMIXER_1;V_00=1.0;\nSOUND_OUTPUT_1;;\n"
              "END_OBJECTS_DECLARE\n\nBEGIN_LINKS_DECLARE\nSOUND_OUTPUT_1;IN=MIXER_1;\nEND_LINKS_DECLARE\n");
    const auto sub_patch = [](OBJET* panel) { return dynamic_cast<GENERATOR_GUI*>(panel) != nullptr; };
    p.drag(p.centre("JACK_OUT", sub_patch), p.centre("JACK_IN", "SOUND_OUTPUT_1"));
    EXPECT_NE(p.said.find("cannot take GENERATOR_1"), std::string::npos) << p.said;
    p.drag(p.centre("JACK_OUT", sub_patch), p.centre("JACK_CHANNEL_00", "MIXER_1"));
    EXPECT_EQ(p.said, "GENERATOR_1 feeds a new channel of MIXER_1");
    ASSERT_EQ(p.shown.patch.mixers.size(), 1u);
    EXPECT_EQ(p.shown.patch.mixers[0]->channel_count, 1);
    EXPECT_EQ(p.cables(), (std::vector<std::string>{"JACK_OUT > MIXER_1 JACK_CHANNEL_00", "JACK_OUT > SOUND_OUTPUT_1 JACK_IN"}));
}

// A connected input's plug dragged to another input moves the cable there, one step undone and redone as one;
// dragged to empty space, it stays unplugged.
TEST(SceneView, APlugDraggedToAnotherInputMovesItsCable)
{
    load_pictures();
    Patched p("BEGIN_OBJECTS_DECLARE\nVCO_1;FREQ=110;\nVCA_1;ATTACK=10;\nPCF_1;HICUT=1200;\nMIXER_1;V_00=1.0;V_01=1.0;\nSOUND_OUTPUT_1;;\nEND_OBJECTS_DECLARE\n\n"
              "BEGIN_LINKS_DECLARE\nVCA_1;IN=VCO_1;\nMIXER_1;ADD_CHANELL=VCA_1;ADD_CHANELL=PCF_1;\n"
              "SOUND_OUTPUT_1;IN=MIXER_1;\nEND_LINKS_DECLARE\n");
    const std::vector<std::string> before = p.cables();
    p.drag(p.centre("JACK_IN", "VCA_1"), p.centre("JACK_IN", "PCF_1"));
    EXPECT_EQ(p.said, "VCO_1 feeds IN of PCF_1");
    const std::vector<std::string> moved = p.cables();
    EXPECT_NE(std::find(moved.begin(), moved.end(), "JACK_OUT > PCF_1 JACK_IN"), moved.end());
    EXPECT_EQ(std::find(moved.begin(), moved.end(), "JACK_OUT > VCA_1 JACK_IN"), moved.end());
    p.key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(p.cables(), before) << "one undo puts the cable back";
    p.key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(p.cables(), moved);
    // The mixer's first channel dragged away: the channel goes, the second moves up.
    p.drag(p.centre("JACK_CHANNEL_00", "MIXER_1"), {1000, 700});
    EXPECT_EQ(p.said, "CHANNEL_00 of MIXER_1 unplugged");
    EXPECT_EQ(p.shown.patch.mixers[0]->channel_count, 1);
    p.key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(p.shown.patch.mixers[0]->channel_count, 2);
    EXPECT_EQ(p.cables(), moved);
}

// A patch whose oscillators modulate each other in a ring, and one itself: the layout ends, nothing
// overlaps, and only the wire that closes the ring runs back.
TEST(SceneView, ALoopIsLaidOutWithOneWireBack)
{
    load_pictures();
    const std::string path = testing::TempDir() + "scene_loop.zsy";
    {
        std::ofstream file(path);
        file << "BEGIN_OBJECTS_DECLARE\nVCO_A;TYPE=1;FREQ=1.0;\nVCO_B;TYPE=1;FREQ=2.0;\nVCO_C;TYPE=1;FREQ=3.0;\n"
                "MIXER_1;V_00=1.000;\nSOUND_OUTPUT_1;;\nEND_OBJECTS_DECLARE\n\nBEGIN_LINKS_DECLARE\n"
                "VCO_A;MOD_FREQ=VCO_C;\nVCO_B;MOD_FREQ=VCO_A;MOD_AMP=VCO_B;\nVCO_C;MOD_FREQ=VCO_B;\n"
                "MIXER_1;ADD_CHANELL=VCO_C;\nSOUND_OUTPUT_1;IN=MIXER_1;\nEND_LINKS_DECLARE\n";
    }
    Shown s(path);
    std::filesystem::remove(path);
    expect_laid_out(s, "ring");
    int back = 0, self = 0;
    for (const Connection& c : connections(s.scene)) {
        self += c.from.panel == c.to.panel;
        back += c.from.panel != c.to.panel && c.from.panel->x >= c.to.panel->x;
    }
    EXPECT_EQ(self, 1);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(connections(s.scene).size(), 6u);
}

// A scene that fits in the window does not scroll at all.
TEST(SceneView, ASmallSceneDoesNotScroll)
{
    load_pictures();
    int small = 0;
    for (const std::string& path : demo_patches()) {
        Shown s(path);
        if (s.view.scene_w > kWindowW || s.view.scene_h > kWindowH)
            continue;
        SCOPED_TRACE(path);
        small++;
        const std::string start = snapshot(s.scene.panels);
        for (SDLKey key : {SDLK_RIGHT, SDLK_DOWN, SDLK_LEFT, SDLK_UP}) {
            s.view.key(key);
            EXPECT_EQ(snapshot(s.scene.panels), start) << key;
        }
    }
    EXPECT_GT(small, 0);
}
