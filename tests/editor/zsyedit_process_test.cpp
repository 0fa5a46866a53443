#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "editor/effects_gui.h"
#include "editor/panel_kit.h"
#include "editor/patching.h"
#include "editor/scene.h"
#include "editor/scene_view.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/plan/render_plan.h"
#include "engine/vco.h"
#include "gl_screen.h"
#include "scene_fixture.h"
#include "workspace.h"
#include "zsyedit_fixture.h"

namespace {

constexpr int kPort = 26010;
// A port of its own for the scene's test, which may run beside the others.
constexpr int kScenePort = 26047;

std::map<std::string, float> frequencies(const std::string& path)
{
    fill_NOTE2FREQ();
    GENERATOR patch(path.c_str());
    std::map<std::string, float> all;
    for (const VCO* v : patch.vcos)
        all[v->name] = v->freq;
    return all;
}

// The lit pixels' extent: the first and last lit column, the first and last lit row (-1 on a black screen).
std::vector<int> lit_extent(const std::vector<unsigned long>& pixels)
{
    std::vector<int> extent = {-1, -1, -1, -1};
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            if (pixels[static_cast<std::size_t>(y) * kScreenW + x]) {
                extent[0] = extent[0] < 0 ? x : std::min(extent[0], x);
                extent[1] = std::max(extent[1], x);
                extent[2] = extent[2] < 0 ? y : extent[2];
                extent[3] = y;
            }
    return extent;
}
std::string unique(const std::string& stem) { return stem + std::to_string(getpid()); }

} // namespace

// One window through the whole save dialogue: a knob edit, the name field, names with spaces, a refused name,
// the overwrite question both ways, Ctrl+S, and Escape's question before quitting.
TEST(ZsyeditProgram, SavesInTheWindowAndAsksBeforeLosingOrReplacing)
{
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    const std::string& disp = server.display;
    const std::string spaced = unique("zsyedit test ") + ".zsy";
    const std::string other = unique("zsyedit_other_") + ".zsy";
    const std::string spaced_path = "ZSY/" + spaced, other_path = "ZSY/" + other;
    // Gone however the test ends: a patch left in ZSY/ would fail the test that reads every project patch.
    struct Removed {
        std::vector<std::string> paths;
        ~Removed()
        {
            std::error_code ignored;
            for (const std::string& p : paths)
                std::filesystem::remove(p, ignored);
        }
    } removed{{spaced_path, other_path}};
    {
        std::ofstream(other_path) << "not a patch\n";
    }
    const std::string vca_before = read_file("ZSY/vca.zsy");

    Editor editor(server, "ZSY/vco.zsy", kPort);
    ASSERT_TRUE(editor.drawn()) << editor.process().output();
    EXPECT_TRUE(editor.title_starts("vco.zsy - zsyedit: S save")) << editor.title();

    editor.turn_knob();
    EXPECT_TRUE(editor.title_starts("*vco.zsy")) << editor.title();

    // S opens the field with the patch's name; the name typed with spaces is taken whole.
    EXPECT_TRUE(editor.band_gone());
    keys(disp, {"s"});
    EXPECT_TRUE(editor.band_shown()) << "no name field drawn";
    keys(disp, {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    type(disp, spaced.substr(0, spaced.size() - 4));
    keys(disp, {"Return"});
    ASSERT_TRUE(editor.process().wait_for("Saved " + spaced_path, 30)) << editor.process().output();
    EXPECT_TRUE(std::filesystem::exists(spaced_path));
    EXPECT_TRUE(editor.title_starts(spaced + " - zsyedit")) << editor.title();

    // A name leading out of ZSY/ is refused with its reason, and the field stays open to mend it.
    keys(disp, {"s", "End", "slash", "Return"});
    EXPECT_TRUE(editor.process().wait_for("a name holds no '/'", 30)) << editor.process().output();
    keys(disp, {"Escape"});
    EXPECT_TRUE(editor.process().wait_for("Not saved", 30));

    // Another existing file: the question first; N goes back to the field, Escape cancels, nothing written.
    keys(disp, {"s", "Home", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete",
                "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete",
                "Delete", "Delete", "Delete", "Delete", "Delete", "Delete", "Delete"});
    type(disp, "vca");
    keys(disp, {"Return"});
    editor.pause(1);  // time for the question to be wrongly answered
    keys(disp, {"n", "Escape"});
    EXPECT_TRUE(editor.process().wait_for("Not saved", 30, 2));
    EXPECT_EQ(read_file("ZSY/vca.zsy"), vca_before);

    // Y replaces it.
    keys(disp, {"s", "Home"});
    keys(disp, std::vector<std::string>(spaced.size(), "Delete"));
    type(disp, other);
    keys(disp, {"Return", "y"});
    ASSERT_TRUE(editor.process().wait_for("Saved " + other_path, 30)) << editor.process().output();
    EXPECT_NE(read_file(other_path).find("END_LINKS_DECLARE"), std::string::npos);

    // Ctrl+S saves again under that name, without a question: it is the patch's own file now.
    editor.turn_knob();
    EXPECT_TRUE(editor.title_starts("*" + other));
    keys(disp, {"ctrl+s"});
    EXPECT_TRUE(editor.process().wait_for("Saved " + other_path, 30, 2)) << editor.process().output();
    EXPECT_TRUE(editor.title_starts(other + " - zsyedit"));

    // Unsaved changes: Escape asks; Escape stays; then D discards and quits.
    editor.turn_knob();
    EXPECT_TRUE(editor.title_starts("*" + other));
    keys(disp, {"Escape"});
    EXPECT_TRUE(editor.band_shown());
    keys(disp, {"Escape"});
    keys(disp, {"Escape", "d"});
    EXPECT_EQ(editor.process().wait_exit(30), 0) << editor.process().output();

    // The first save holds the first edit: one oscillator five fine steps down, the others as loaded.
    const std::map<std::string, float> before = frequencies("ZSY/vco.zsy"), after = frequencies(spaced_path);
    const std::map<std::string, float> last = frequencies(other_path);
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> changed;
    for (const auto& [name, freq] : before)
        if (after.at(name) != freq) {
            changed.push_back(name);
            float expected = freq;
            for (int i = 0; i < 5; i++)
                expected = fine_step_down(expected);
            // The file keeps six decimals.
            EXPECT_NEAR(after.at(name), expected, 1e-5) << name;
        }
    EXPECT_EQ(changed.size(), 1u);
    // Ctrl+S wrote the second edit: ten steps down in all.
    ASSERT_EQ(changed.size(), 1u);
    float expected = before.at(changed[0]);
    for (int i = 0; i < 10; i++)
        expected = fine_step_down(expected);
    EXPECT_NEAR(last.at(changed[0]), expected, 1e-5);
}

// A sequencer's SAVE asks in the window as S does: another existing partition is replaced only after Y; N goes back
// to the name and Escape cancels, leaving the file as it was.
TEST(ZsyeditProgram, PartitionSaveAsksBeforeReplacingAnotherFile)
{
    load_pictures();
    const Workspace workspace;
    {
        std::ofstream("PARTITIONS/other.PAR") << "kept\n";
    }
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    const std::string& disp = server.display;
    Editor editor(server, "ZSY/sequencer.zsy", kPort + 11);
    ASSERT_TRUE(editor.drawn()) << editor.process().output();

    // Where the window shows the sequencer's SAVE: the same scene built here.
    {
        const Shown here("ZSY/sequencer.zsy");
        const OBJET* seq = nullptr;
        for (const OBJET* p : here.scene.panels)
            if (dynamic_cast<const SEQ_GUI*>(p))
                seq = p;
        ASSERT_NE(seq, nullptr);
        const SPRITE* save = seq->get_SPRITE_by_name("BT_SAVE");
        ASSERT_NE(save, nullptr);
        const std::string x = std::to_string(static_cast<int>(seq->x + save->x + save->w / 2));
        const std::string y = std::to_string(static_cast<int>(seq->y + save->y + save->h / 2));
        const auto ask_for_other = [&] {
            xdotool(disp, {"mousemove", x, y, "sleep", "0.3", "click", "1"});
            EXPECT_TRUE(editor.band_shown()) << "no name field drawn";
            keys(disp, {"Home"});
            keys(disp, std::vector<std::string>(40, "Delete"));
            type(disp, "other");
            keys(disp, {"Return"});
            editor.pause(1);  // time for the question to be wrongly answered
        };
        ask_for_other();
        keys(disp, {"n", "Escape"});
        EXPECT_TRUE(editor.process().wait_for("Cancelled", 30)) << editor.process().output();
        EXPECT_EQ(read_file("PARTITIONS/other.PAR"), "kept\n");

        ask_for_other();
        keys(disp, {"y"});
        EXPECT_TRUE(editor.process().wait_for("Saved PARTITIONS/other.PAR", 30)) << editor.process().output();
        EXPECT_EQ(std::filesystem::file_size("PARTITIONS/other.PAR"), 82432u);
    }
    editor.process().send_signal(SIGTERM);
    EXPECT_EQ(editor.process().wait_exit(60), 0);
}

// The close button, SIGTERM and SIGINT end the program as Escape does, with status 0; with unsaved changes the
// close button asks first, the signals do not wait for an answer.
TEST(ZsyeditProgram, EndsOnTheCloseButtonAndOnSignals)
{
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    struct Case {
        const char* how;
        bool edited;
        bool on_terminal;  // the menus answered on a terminal, which the program switches and must put back
    };
    const Case cases[] = {
        {"close", false, false}, {"close", true, false}, {"SIGTERM", true, false}, {"SIGINT", false, true}};
    int port = kPort + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.edited ? " after an edit" : ""));
        Editor editor(server, "ZSY/vco.zsy", port++,
                      c.on_terminal ? ChildProcess::Streams::terminal : ChildProcess::Streams::pipes);
        ASSERT_TRUE(editor.drawn()) << editor.process().output();
        if (c.edited) {
            editor.turn_knob();
            EXPECT_TRUE(editor.title_starts("*vco.zsy"));
        }
        if (std::string(c.how) == "close") {
            editor.close_button();
            if (c.edited) {
                EXPECT_TRUE(editor.band_shown()) << "no question drawn";
                keys(server.display, {"d"});
            }
        } else {
            editor.process().send_signal(std::string(c.how) == "SIGTERM" ? SIGTERM : SIGINT);
        }
        EXPECT_EQ(editor.process().wait_exit(30), 0) << editor.process().output();
        // The menus took keys one at a time; the terminal reads lines again.
        struct termios after {};
        if (c.on_terminal) {
            ASSERT_EQ(tcgetattr(editor.process().terminal(), &after), 0);
            EXPECT_NE(after.c_lflag & ICANON, 0u);
        }
    }
}

// Without a display: one line saying so and status 1, before any menu, on a terminal left as it was.
TEST(ZsyeditProgram, WithoutADisplaySaysSoBeforeAnyMenu)
{
    ChildProcess editor(bin_path("zsyedit"), {"ZSY/vco.zsy"}, {"DISPLAY=", remote_port_env(kPort + 9)},
                        ChildProcess::Streams::terminal);
    struct termios before {};
    ASSERT_EQ(tcgetattr(editor.terminal(), &before), 0);
    EXPECT_EQ(editor.wait_exit(30), 1);
    editor.wait_for("never printed", 0.2);
    const std::string out = editor.output();
    EXPECT_NE(out.find("needs a display"), std::string::npos) << out;
    EXPECT_EQ(out.find("Output Type"), std::string::npos) << out;
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.find("\033["), std::string::npos) << "the terminal was sent escape sequences";
    struct termios after {};
    ASSERT_EQ(tcgetattr(editor.terminal(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// A patch file that does not exist: an empty patch of that name, said so in the window.
// The pixels of a box of the screen, row by row.
std::vector<unsigned long> box_pixels(Display* d, const Box& b)
{
    const std::vector<unsigned long> screen = screen_of(d);
    std::vector<unsigned long> out;
    for (int y = static_cast<int>(b.y); y <= static_cast<int>(b.y + b.h); y++)
        for (int x = static_cast<int>(b.x); x <= static_cast<int>(b.x + b.w); x++)
            out.push_back(screen[static_cast<std::size_t>(y) * kScreenW + x]);
    return out;
}

// From an empty window, with the keys and the mouse: three modules from the list of kinds, a cable dropped where
// no jack is (refused, and said), then on the sound output's input, its jack drawn plugged; undone, redone and
// saved. Then a knob's drag, wheel turns and the power button, each one step undone and redone as the saved file
// shows; and a sub-patch from the list, whose file is asked for in the window.
TEST(ZsyeditProgram, AMissingPatchStartsEmptyAndIsPatchedWithTheMouse)
{
    open_gl_screen();
    if (bibliotheque_graphique->get_index_image("KNOB") < 0)
        bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    const std::string name = unique("zsyedit_new_") + ".zsy";
    Editor editor(server, "ZSY/" + name, kPort + 8);
    ASSERT_TRUE(editor.process().wait_for("does not exist", 60)) << editor.process().output();
    EXPECT_TRUE(editor.band_shown());
    EXPECT_TRUE(editor.title_starts(name + " - zsyedit"));
    for (const auto& [typed, added] :
         {std::pair{"vco", "VCO_1 added"}, {"sound", "SOUND_OUTPUT_1 added"}, {"form", "FORMANT_1 added"}}) {
        keys(server.display, {"Insert"});
        type(server.display, typed);
        keys(server.display, {"Return"});
        ASSERT_TRUE(editor.process().wait_for(added, 30)) << editor.process().output();
    }

    // The same two panels laid out here tell where their jacks are.
    fill_NOTE2FREQ();
    GENERATOR* outer = gen;
    GENERATOR patch;
    PLAN_SLOT unplayed;
    PATCH_EDIT edit(patch, unplayed);
    std::string made;
    ASSERT_EQ(edit.add_module("VCO", made), "");
    ASSERT_EQ(edit.add_module("SOUND_OUT", made), "");
    ASSERT_EQ(edit.add_module("FORMANT", made), "");
    gen = &patch;
    GENERATOR_GUI scene{gen, 0, 0, "0"};
    SceneView view{scene, kScreenW, kScreenH};
    initialise_gui_from_current(scene.panels);
    view.lay_out();
    const auto box_of_jack = [&](const std::string& module, const std::string& jack) {
        for (OBJET* panel : scene.panels)
            for (const Jack& j : panel_jacks(panel))
                if (module == scene.get_name_by_OBJET(panel) && j.name == jack)
                    return jack_box(j);
        ADD_FAILURE() << "no jack " << jack << " on " << module;
        return Box{0, 0, 1, 1};
    };
    const auto centre_of = [&](const std::string& module, const std::string& jack) {
        const Box b = box_of_jack(module, jack);
        return std::pair{std::to_string(static_cast<int>(b.x + b.w / 2)), std::to_string(static_cast<int>(b.y + b.h / 2))};
    };
    const auto [out_x, out_y] = centre_of("VCO_1", "JACK_OUT");
    const auto [in_x, in_y] = centre_of("SOUND_OUTPUT_1", "JACK_IN");
    const Box free_in = box_of_jack("SOUND_OUTPUT_1", "JACK_IN");
    // Connected, the panels move: the jack and the oscillator's controls are found in that layout.
    ASSERT_EQ(edit.connect("SOUND_OUTPUT_1", "IN", "VCO_1"), "");
    initialise_gui_from_current(scene.panels);
    view.lay_out();
    const Box plugged_in = box_of_jack("SOUND_OUTPUT_1", "JACK_IN");
    const auto widget_centre = [&](const char* widget) {
        for (OBJET* panel : scene.panels)
            if (SPRITE* s = panel->get_SPRITE_by_name(widget); s && dynamic_cast<VCO_GUI*>(panel)) {
                s->evolue();
                const DRAWN_RECT r = s->drawn_rect();
                return std::pair{std::to_string(static_cast<int>(panel->x + r.cx)),
                                 std::to_string(static_cast<int>(panel->y + r.cy))};
            }
        ADD_FAILURE() << "no " << widget << " on the oscillator";
        return std::pair{std::string("0"), std::string("0")};
    };
    const auto [knob_x, knob_y] = widget_centre("SLD_FREQUENCE");
    const auto [power_x, power_y] = widget_centre("POWER");
    const auto [wave_x, wave_y] = widget_centre("AFFICHAGE_TYPE_ONDE");
    release_panels(scene.panels);
    gen = outer;
    // The box's pixels once they are (or are not) those given, or after a generous while.
    const auto seen = [&](const Box& b, const std::vector<unsigned long>& given, bool same) {
        std::vector<unsigned long> now;
        editor.wait_until([&] {
            now = box_pixels(editor.x(), b);
            return (now == given) == same;
        });
        return now;
    };
    xdotool(server.display, {"mousemove", "1000", "10", "sleep", "0.5"});
    const std::vector<unsigned long> unplugged =
        seen(free_in, std::vector<unsigned long>(box_pixels(editor.x(), free_in).size(), 0), false);
    EXPECT_TRUE(std::any_of(unplugged.begin(), unplugged.end(), [](unsigned long p) { return p != 0; }))
        << "a free input is drawn";
    const auto drag = [&](const std::string& x, const std::string& y) {
        xdotool(server.display, {"mousemove", out_x, out_y, "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                 "mousemove", "500", "400", "sleep", "0.3", "mousemove", x, y, "sleep", "0.3",
                                 "mouseup", "1"});
    };
    drag("600", "500");
    EXPECT_TRUE(editor.process().wait_for("No cable made", 30)) << editor.process().output();
    drag(in_x, in_y);
    EXPECT_TRUE(editor.process().wait_for("VCO_1 feeds IN of SOUND_OUTPUT_1", 30)) << editor.process().output();
    xdotool(server.display, {"mousemove", "1000", "10"});
    EXPECT_NE(seen(plugged_in, unplugged, false), unplugged) << "a plugged input looks like a free one";
    keys(server.display, {"ctrl+z"});
    EXPECT_TRUE(editor.process().wait_for("Undone", 30)) << editor.process().output();
    EXPECT_EQ(seen(free_in, unplugged, true), unplugged) << "the unplugged input is not drawn free again";
    keys(server.display, {"ctrl+shift+z"});
    EXPECT_TRUE(editor.process().wait_for("Redone", 30)) << editor.process().output();

    keys(server.display, {"ctrl+s"});
    EXPECT_TRUE(editor.process().wait_for("Saved ZSY/" + name, 30)) << editor.process().output();
    std::ifstream saved("ZSY/" + name);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("VCO_1;TYPE=1;FREQ=110.000000;"), std::string::npos) << text;
    EXPECT_NE(text.find("SOUND_OUTPUT_1;IN=VCO_1;"), std::string::npos) << text;
    EXPECT_NE(text.find("FORMANT_1;VOWEL=0;MIX=1;BYPASS=0;POWER=1;"), std::string::npos) << text;

    // Each act on a control is one step: Ctrl+Z puts back the saved value, Ctrl+Shift+Z or Ctrl+Y the changed one.
    const auto knob_drag = [&] {
        xdotool(server.display, {"mousemove", knob_x, knob_y, "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                 "mousemove", knob_x, std::to_string(std::stoi(knob_y) - 5), "sleep", "0.5",
                                 "mouseup", "1", "sleep", "0.3"});
    };
    const auto wheel = [&] {
        xdotool(server.display, {"mousemove", wave_x, wave_y, "sleep", "0.3", "click", "--repeat", "3", "--delay",
                                 "200", "4", "sleep", "0.3"});
    };
    const auto power = [&] {
        xdotool(server.display, {"mousemove", power_x, power_y, "sleep", "0.3", "click", "1", "sleep", "0.3"});
    };
    int saves = 1, undone = 1, redone = 1;
    // The oscillator's line of the file Ctrl+S writes now.
    const auto saved_vco = [&] {
        keys(server.display, {"ctrl+s"});
        EXPECT_TRUE(editor.process().wait_for("Saved ZSY/" + name, 30, ++saves)) << editor.process().output();
        std::istringstream lines(read_file("ZSY/" + name));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("VCO_1;", 0) == 0)
                return line;
        return std::string("no VCO_1");
    };
    const std::string as_made = saved_vco();
    for (const auto& [what, act, redo_key] :
         {std::tuple{"a knob's drag", std::function<void()>(knob_drag), "ctrl+shift+z"},
          {"three wheel notches on the wave", std::function<void()>(wheel), "ctrl+y"},
          {"the power button", std::function<void()>(power), "ctrl+y"}}) {
        SCOPED_TRACE(what);
        act();
        const std::string changed = saved_vco();
        EXPECT_NE(changed, as_made);
        xdotool(server.display, {"mousemove", "1000", "10"});
        keys(server.display, {"ctrl+z"});
        EXPECT_TRUE(editor.process().wait_for("Undone", 30, ++undone)) << editor.process().output();
        EXPECT_EQ(saved_vco(), as_made);
        keys(server.display, {redo_key});
        EXPECT_TRUE(editor.process().wait_for("Redone", 30, ++redone)) << editor.process().output();
        EXPECT_EQ(saved_vco(), changed);
        keys(server.display, {"ctrl+z"});
        EXPECT_TRUE(editor.process().wait_for("Undone", 30, ++undone)) << editor.process().output();
    }

    // A sub-patch from the list asks for its file: one that does not exist is said so, and nothing is added.
    const auto subpatch = [&](const std::string& file) {
        keys(server.display, {"Insert"});
        type(server.display, "sub");
        keys(server.display, {"Return"});
        type(server.display, file);
        keys(server.display, {"Return"});
    };
    subpatch("nothere.zsy");
    EXPECT_TRUE(editor.process().wait_for("ZSY/nothere.zsy does not exist: no sub-patch added", 30))
        << editor.process().output();
    subpatch("vca.zsy");
    EXPECT_TRUE(editor.process().wait_for("GENERATOR_1 added, playing ZSY/vca.zsy", 30)) << editor.process().output();
    saved_vco();
    EXPECT_NE(read_file("ZSY/" + name).find("GENERATOR_1;FILE=ZSY/vca.zsy;"), std::string::npos);
    std::filesystem::remove("ZSY/" + name);
    editor.process().send_signal(SIGTERM);
    EXPECT_EQ(editor.process().wait_exit(30), 0);
}

// Random clicks, drags, wheel turns and keys on the demo patch, from a fixed seed: the program neither crashes
// nor leaks (the sanitizer build ends it otherwise) and still answers. ZSY_MONKEY_SECONDS sets how long
// (scripts/monkey.sh runs it for long, printing the program's resident size as it goes).
TEST(ZsyeditProgram, MonkeyInputLeavesItAnswering)
{
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    const char* env = std::getenv("ZSY_MONKEY_SECONDS");
    const int seconds = env ? std::atoi(env) : 20;
    // Its saves, the partitions' among them, are written in a copy of the patches and partitions.
    const Workspace workspace;
    Editor editor(server, "ZSY/ZZZ.zsy", kPort + 7);
    // Nothing more on standard input: nothing of the program may wait on the terminal.
    editor.process().close_input();
    ASSERT_TRUE(editor.drawn()) << editor.process().output();

    std::mt19937 random(20261216);
    auto pick = [&random](int n) { return std::to_string(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // Every key but those that quit or save; the scene's keys and the panels' alike.
    const std::vector<std::string> some_keys = {"b", "w", "Left", "Right", "Up", "Down", "Home", "z", "x",
                                                "q", "2", "space", "Tab", "a", "m", "comma", "1"};
    // Return and Escape answer the window's questions (a sequencer's SAVE or LOAD opens a name field, Escape the
    // question before quitting); they are pressed only once there are edits, when Escape asks rather than quits.
    const std::vector<std::string> answers = {"Return", "Escape", "y", "n"};
    const std::time_t start = std::time(nullptr);
    std::time_t reported = start;
    while (std::time(nullptr) < start + seconds) {
        if (std::time(nullptr) >= reported + 10) {
            reported = std::time(nullptr);
            std::printf("monkey: %ld s, resident %ld kB\n", static_cast<long>(reported - start), editor.resident_kb());
            std::fflush(stdout);
        }
        std::vector<std::string> args;
        for (int i = 0; i < 12; i++) {
            args.insert(args.end(), {"mousemove", pick(kScreenW), pick(kScreenH)});
            switch (std::stoi(pick(6))) {
            case 0:
                args.insert(args.end(), {"click", "1"});
                break;
            case 1:
                args.insert(args.end(), {"click", "3"});
                break;
            case 2:
                args.insert(args.end(), {"click", std::stoi(pick(2)) ? "4" : "5"});
                break;
            case 3:
                args.insert(args.end(), {"mousedown", "1", "mousemove_relative", "--", pick(40), "-" + pick(60),
                                         "mouseup", "1"});
                break;
            default:
                args.insert(args.end(), {"key", some_keys[std::stoul(pick(static_cast<int>(some_keys.size())))]});
                break;
            }
            args.insert(args.end(), {"sleep", "0.05"});
        }
        xdotool(server.display, args);
        editor.process().wait_for("never printed", 0.01);
        if (std::stoi(pick(2)) == 0 && editor.title().rfind("*", 0) == 0)
            xdotool(server.display, {"key", answers[std::stoul(pick(static_cast<int>(answers.size())))]});
    }
    // Still answering: W shows or hides the wires, which changes the picture. N leaves a replace question for
    // the name field and C the question before quitting, where W would change nothing.
    keys(server.display, {"n", "c"});
    xdotool(server.display, {"mousemove", "1000", "700"});
    editor.pause(1);
    const int before = lit_pixels(editor.x());
    keys(server.display, {"w"});
    EXPECT_TRUE(editor.wait_until([&] { return lit_pixels(editor.x()) != before; })) << "the window no longer answers";
    editor.process().send_signal(SIGTERM);
    EXPECT_EQ(editor.process().wait_exit(60), 0) << editor.process().output().substr(0, 4000);
}

// Keys that move the whole scene, through the real window: B twice, the arrows back and Home give back the
// very first picture; the arrows scroll up to the scene's far edges, which then stand at the window's edges.
TEST(ZsyeditProgram, TheBackViewAndTheScrollComeBackToTheSameScene)
{
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    ChildProcess editor(bin_path("zsyedit"), {"ZSY/ZZZ.zsy"},
                        {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1", remote_port_env(kScenePort),
                         "LSAN_OPTIONS=suppressions=" ZSY_SOURCE_DIR "/tests/support/x11.supp"});
    editor.send("41");
    ASSERT_TRUE(editor.wait_for("Genrators", 60)) << editor.output();
    Display* d = XOpenDisplay(server.display.c_str());
    ASSERT_NE(d, nullptr);
    // The screen once it has stayed the same for half a second.
    const auto settled = [&] {
        std::vector<unsigned long> last = screen_of(d), now;
        for (int attempt = 0; attempt < 100; attempt++) {
            usleep(500000);
            editor.wait_for("never printed", 0.01);
            now = screen_of(d);
            if (now == last && lit_extent(now)[0] >= 0)
                break;
            last = now;
        }
        return now;
    };
    const std::vector<unsigned long> first = settled();
    const std::vector<int> at_first = lit_extent(first);
    EXPECT_GT(at_first[0], 0) << "nothing is cut by the window's left edge";
    EXPECT_GT(at_first[2], 0) << "nor by its top edge";

    const struct {
        std::vector<std::string> keys;
        bool back_to_first;
        int extent_index, at_least;
    } steps[] = {
        {{"key", "b"}, false, 0, 0},
        {{"key", "b"}, true, 0, 0},
        {{"key", "--repeat", "60", "--delay", "20", "Right"}, false, 1, kScreenW - 64},
        {{"key", "--repeat", "60", "--delay", "20", "Left"}, true, 0, 0},
        {{"key", "--repeat", "60", "--delay", "20", "Down"}, false, 3, kScreenH - 64},
        {{"key", "Home"}, true, 0, 0},
    };
    // The screen once it meets `done`, waited for a generous while: a slow build takes the keys late.
    const auto screen_when = [&](const std::function<bool(const std::vector<unsigned long>&)>& done) {
        std::vector<unsigned long> now = screen_of(d);
        for (int attempt = 0; attempt < 240 && !done(now); attempt++) {
            editor.wait_for("never printed", 0.25);
            now = screen_of(d);
        }
        return now;
    };
    std::vector<unsigned long> before = first;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.back());
        int status = -1;
        xdotool(server.display, step.keys, &status);
        EXPECT_EQ(status, 0);
        if (step.back_to_first) {
            EXPECT_TRUE(screen_when([&](const auto& now) { return now == first; }) == first);
        } else {
            const std::vector<unsigned long> moved = screen_when([&](const auto& now) {
                return now != before && lit_extent(now)[step.extent_index] >= step.at_least;
            });
            EXPECT_GE(lit_extent(moved)[step.extent_index], step.at_least);
        }
        before = settled();
    }
    XCloseDisplay(d);
    keys(server.display, {"Escape"});
    EXPECT_EQ(editor.wait_exit(20), 0);
}

namespace {

// The window as X shows it, 0xRRGGBB per pixel.
struct WindowPixels {
    explicit WindowPixels(Display* d)
    {
        XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
        pixels.assign(static_cast<std::size_t>(kScreenW) * kScreenH, 0);
        // The server's 24-bit depth comes as 32-bit little-endian words: read straight, it is many times faster.
        const bool words = image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; image && y < kScreenH; y++)
            for (int x = 0; x < kScreenW; x++) {
                unsigned long v = 0;
                if (words)
                    std::memcpy(&v, image->data + y * image->bytes_per_line + 4 * x, 4);
                else
                    v = XGetPixel(image, x, y);
                pixels[static_cast<std::size_t>(y) * kScreenW + x] = v & 0xFFFFFF;
            }
        if (image)
            XDestroyImage(image);
    }
    unsigned long at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= kScreenW || y >= kScreenH ? 0 : pixels[static_cast<std::size_t>(y) * kScreenW + x];
    }
    std::vector<unsigned long> pixels;
};

// A library picture's colours, and which of its pixels show (its mask's black ones, or all).
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned long> colour;
    std::vector<bool> shown;
};

unsigned long rgb_at(SDL_Surface* s, int x, int y)
{
    Uint8 r, g, b;
    SDL_GetRGB(getpixel(s, x, y), s->format, &r, &g, &b);
    return static_cast<unsigned long>(r) << 16 | static_cast<unsigned long>(g) << 8 | b;
}

Picture picture_of(const char* name, const char* mask_name)
{
    Picture p;
    SDL_Surface* s = bibliotheque_graphique->get_image(name);
    SDL_Surface* mask = mask_name[0] && mask_name[0] != '0' ? bibliotheque_graphique->get_image(mask_name) : nullptr;
    if (!s)
        return p;
    p.w = s->w;
    p.h = s->h;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            p.colour.push_back(rgb_at(s, x, y));
            p.shown.push_back(!mask || (rgb_at(mask, x, y) & 0xFF) < 64);
        }
    return p;
}

int difference(unsigned long a, unsigned long b)
{
    int d = 0;
    for (int shift : {16, 8, 0})
        d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d;
}

double last_score = 0;

// Where the picture is drawn on screen: the top-left corner, within `radius` of where it is expected, whose
// shown pixels match best; false when fewer than three in five of them match anywhere there (a turned knob matches two thirds).
bool find_picture(const WindowPixels& screen, const Picture& p, int ex, int ey, int radius, int* fx, int* fy)
{
    double& best = last_score;
    best = 0;
    for (int y = ey - radius; y <= ey + radius; y++)
        for (int x = ex - radius; x <= ex + radius; x++) {
            int shown = 0, same = 0;
            for (int j = 0; j < p.h; j += p.h > 40 ? 2 : 1)
                for (int i = 0; i < p.w; i += p.w > 40 ? 2 : 1) {
                    const std::size_t k = static_cast<std::size_t>(j) * p.w + i;
                    if (!p.shown[k])
                        continue;
                    shown++;
                    same += difference(screen.at(x + i, y + j), p.colour[k]) <= 48;
                }
            const double score = shown ? static_cast<double>(same) / shown : 0;
            if (score > best) {
                best = score;
                *fx = x;
                *fy = y;
            }
        }
    return best >= 0.6;
}

// Whether `now` shows `before` moved by (dx, dy), judged on the pixels where the moved and the unmoved picture differ.
bool shows_shifted(const WindowPixels& now, const WindowPixels& before, int dx, int dy)
{
    long telling = 0, moved = 0;
    for (int y = std::max(0, dy); y < std::min(kScreenH, kScreenH + dy); y++)
        for (int x = std::max(0, dx); x < std::min(kScreenW, kScreenW + dx); x++) {
            const unsigned long shifted = before.at(x - dx, y - dy);
            if (shifted == before.at(x, y))
                continue;
            telling++;
            moved += now.at(x, y) == shifted;
        }
    return telling > 0 && moved * 5 >= telling * 4;
}

// What a row of the table does where the widget is seen, and where its effect shows: on the widget itself (0),
// up to 40 pixels below (1) or above (-1) it, where its readout or digit stands, or anywhere on its panel (2).
enum class Act { click, drag_low };

struct Row {
    const char* panel_kind;
    const char* widget;
    Act act;
    int look;
};

std::string kind_of(const OBJET* p)
{
    if (dynamic_cast<const SEQ_GUI*>(p)) return "SEQ";
    if (dynamic_cast<const VCO_GUI*>(p)) return "VCO";
    if (dynamic_cast<const SAMPLER_GUI*>(p)) return "SAMPLER";
    if (dynamic_cast<const VCA_GUI*>(p)) return "VCA";
    if (dynamic_cast<const VCF_GUI*>(p)) return "VCF";
    if (dynamic_cast<const MIXER_GUI*>(p)) return "MIXER";
    if (dynamic_cast<const KEYBOARD_GUI*>(p)) return "KEYBOARD";
    if (dynamic_cast<const CONSTANTE_GUI*>(p)) return "CONSTANT";
    if (dynamic_cast<const BASIC_OPERATION_GUI*>(p)) return "OPERATION";
    if (dynamic_cast<const FORMANT_VCF_GUI*>(p)) return "FORMANT";
    if (dynamic_cast<const PHASER_GUI*>(p)) return "PHASER";
    if (dynamic_cast<const DELAY_GUI*>(p)) return "DELAY";
    return "";
}

struct Area {
    int x0, y0, x1, y1;
};

std::vector<unsigned long> region_pixels(const WindowPixels& s, const Area& r)
{
    std::vector<unsigned long> out;
    for (int y = r.y0; y <= r.y1; y++)
        for (int x = r.x0; x <= r.x1; x++)
            out.push_back(s.at(x, y));
    return out;
}

} // namespace

// A person's clicks and drags, through X, on the centre of each control's picture as the window shows it (found
// in the window's pixels near where the panel's numbers put it), and on the lower half of knobs: each changes
// what the panel shows of its module.
TEST(ZsyeditProgram, EveryKindOfControlAnswersWhereItsPictureIsSeen)
{
    load_pictures();
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    ChildProcess editor(bin_path("zsyedit"), {"docs/panels.zsy"},
                        {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1", remote_port_env(kPort + 1),
                         "LSAN_OPTIONS=suppressions=" ZSY_SOURCE_DIR "/tests/support/x11.supp"});
    editor.send("41");  // NoSound, its only driver
    ASSERT_TRUE(editor.wait_for("Genrators", 60)) << editor.output();
    Display* d = XOpenDisplay(server.display.c_str());
    ASSERT_NE(d, nullptr);
    for (int attempt = 0; attempt < 400 && lit_pixels(d) < 2000; attempt++) {
        usleep(50000);
        editor.wait_for("never printed", 0.01);
    }

    // The same scene built here tells roughly where each panel and widget should be.
    Shown here("docs/panels.zsy");
    SceneView& view = here.view;
    PanelList& panels = here.scene.panels;
    auto panel_of = [&](const std::string& kind) -> OBJET* {
        for (OBJET* p : panels)
            if (kind_of(p) == kind)
                return p;
        return nullptr;
    };
    // The scene is larger than the window: the arrow keys scroll it, here as there, until a place is well inside.
    // Each key is seen scrolling the window before the next is sent, and sent again when it was not: SDL drops a
    // key pressed within 2 ms of the last one's release as the keyboard's repeat, which a loaded X server gives.
    const auto bring_into_view = [&](const auto& place) {
        for (const auto& [key, sym, dx, dy] : {std::tuple{"Right", SDLK_RIGHT, -1, 0}, {"Left", SDLK_LEFT, 1, 0},
                                               {"Down", SDLK_DOWN, 0, -1}, {"Up", SDLK_UP, 0, 1}})
            for (int step = 0; step < 40; step++) {
                const auto [x, y] = place();
                const bool out = (dx < 0 && x > kScreenW - 120) || (dx > 0 && x < 40) ||
                                 (dy < 0 && y > kScreenH - 120) || (dy > 0 && y < 40);
                if (!out)
                    break;
                view.key(sym);
                const auto [nx, ny] = place();
                if (nx == x && ny == y)
                    break;
                const WindowPixels before(d);
                bool scrolled = false;
                for (int press = 0; press < 3 && !scrolled; press++) {
                    xdotool(server.display, {"key", key});
                    for (int attempt = 0; attempt < 200 && !scrolled; attempt++) {
                        editor.wait_for("never printed", 0.05);
                        scrolled = shows_shifted(WindowPixels(d), before, nx - x, ny - y);
                    }
                }
                ASSERT_TRUE(scrolled) << "the window did not scroll on " << key;
            }
    };
    const Row rows[] = {
        {"VCO", "POWER", Act::click, 0},           {"VCO", "AFFICHAGE_TYPE_ONDE", Act::click, 0},
        {"VCO", "SLD_FREQUENCE", Act::drag_low, 1}, {"VCO", "SLD_PWM", Act::drag_low, 1},
        {"VCA", "POWER", Act::click, 0},           {"VCA", "SLD_RELEASE", Act::drag_low, 1},
        {"VCF", "BYPASS", Act::click, 0},          {"VCF", "AFFICHAGE_TYPE_FILTRE", Act::click, 0},
        {"VCF", "SLD_QRATIO", Act::drag_low, 1},   {"SAMPLER", "AFFICHAGE_TYPE_LOOP", Act::click, 0},
        {"SAMPLER", "SLD_VOLUME", Act::drag_low, 1}, {"MIXER", "BYPASS_CANAL_9", Act::click, 0},
        {"MIXER", "SLD_CANAL_2", Act::drag_low, 0}, {"MIXER", "POWER", Act::click, 0},
        {"KEYBOARD", "BUTTON_OCT_UP", Act::click, 2}, {"KEYBOARD", "LAMP_KEYS", Act::click, 0},
        // B of the keys' octave is note 0 of the next one in the keyboards' count: its digit shows the note played.
        {"KEYBOARD", "NOTE_KEY_11", Act::click, 2},
        {"CONSTANT", "BUTTON_OCT_UP", Act::click, 2}, {"CONSTANT", "SLD_VALUE", Act::drag_low, 0},
        {"OPERATION", "TYPE", Act::click, 0},       {"SEQ", "BUTTON_PATTERN_2", Act::click, 0},
        {"SEQ", "VIEW", Act::click, 0},
        // The full view, with its 8-pixel arrows above and below each step's digits.
        {"SEQ", "BUTTON_OCT_3_UP", Act::click, 1}, {"SEQ", "BUTTON_NOTE_5_DOWN", Act::click, -1},
        {"SEQ", "BUTTON_OCT_7_DOWN", Act::click, -1}, {"SEQ", "SLD_VOL_2", Act::drag_low, 1},
        // The vowel's letter, the sweep's hertz and the echo's time in the readouts below their knobs.
        {"FORMANT", "SLD_VOWEL", Act::drag_low, 1}, {"FORMANT", "BYPASS", Act::click, 0},
        {"FORMANT", "POWER", Act::click, 0},        {"PHASER", "SLD_MAX", Act::drag_low, 1},
        {"PHASER", "BYPASS", Act::click, 0},        {"DELAY", "SLD_TIME", Act::drag_low, 1},
    };
    for (const Row& row : rows) {
        OBJET* panel = panel_of(row.panel_kind);
        ASSERT_NE(panel, nullptr) << row.panel_kind;
        SPRITE* s = panel->get_SPRITE_by_name(row.widget);
        ASSERT_NE(s, nullptr) << row.panel_kind << " " << row.widget;
        const std::string what = std::string(row.panel_kind) + " " + row.widget;
        s->evolue();
        const Picture picture = picture_of(s->sprite_NAME, s->MASK_NAME);
        ASSERT_GT(picture.w, 0) << what;
        const DRAWN_RECT r = s->drawn_rect();
        const auto expected = [&] {
            return std::pair{static_cast<int>(panel->x + r.cx - r.half_w), static_cast<int>(panel->y + r.cy - r.half_h)};
        };
        bring_into_view(expected);
        const auto [ex, ey] = expected();
        // A zoomed widget's picture is scaled about its centre: it is clicked where the panel's numbers put it.
        int fx = ex, fy = ey;
        if (s->zoom == 1.0f) {
            bool found = false;
            for (int attempt = 0; attempt < 100 && !found; attempt++) {
                editor.wait_for("never printed", 0.05);
                found = find_picture(WindowPixels(d), picture, ex, ey, 24, &fx, &fy);
            }
            ASSERT_TRUE(found) << what << " is not drawn near " << ex << "," << ey << " (best match " << last_score
                               << " at " << fx << "," << fy << ")";
        }
        const int w = static_cast<int>(2 * r.half_w), h = static_cast<int>(2 * r.half_h);
        const int cx = fx + w / 2, cy = fy + h / 2;
        const Area look = row.look == 2 ? Area{static_cast<int>(panel->x), static_cast<int>(panel->y),
                                               static_cast<int>(panel->x + panel->w), static_cast<int>(panel->y + panel->h)}
                                        : Area{fx - 24, row.look < 0 ? fy - 40 : fy, fx + w + 24, row.look > 0 ? fy + h + 40 : fy + h};
        // The pointer rests on the control first, so that its hover picture is in the picture before.
        const int px = cx, py = row.act == Act::drag_low ? fy + h * 3 / 4 : cy;
        xdotool(server.display, {"mousemove", std::to_string(px), std::to_string(py), "sleep", "0.4"});
        const std::vector<unsigned long> shown = region_pixels(WindowPixels(d), look);
        if (row.act == Act::click)
            xdotool(server.display, {"mousedown", "1", "sleep", "0.2", "mouseup", "1"});
        else
            xdotool(server.display, {"mousedown", "1", "sleep", "0.2", "mousemove", std::to_string(px),
                                     std::to_string(py - 6), "sleep", "0.3", "mouseup", "1"});
        bool changed = false;
        for (int attempt = 0; attempt < 200 && !changed; attempt++) {
            usleep(50000);
            editor.wait_for("never printed", 0.01);
            changed = region_pixels(WindowPixels(d), look) != shown;
        }
        EXPECT_TRUE(changed) << what << ": nothing changed after acting at " << px << "," << py;
        // The scene here follows the views the window shows.
        if (std::string(row.widget) == "VIEW") {
            panel->toggle_view_mode(1);
            view.follow_views();
        }
    }

    // The computer keys play the keyboard as a MIDI note does: minus, then Z, plays C an octave lower, and the
    // keyboard's octave digit follows the note.
    OBJET* keyboard = panel_of("KEYBOARD");
    SPRITE* digit = keyboard->get_SPRITE_by_name("SPRITE_OCT");
    bring_into_view([&] { return std::pair{static_cast<int>(keyboard->x), static_cast<int>(keyboard->y)}; });
    xdotool(server.display, {"mousemove", "1000", "700", "sleep", "0.5"});
    const Area led = {static_cast<int>(keyboard->x + digit->x) - 24, static_cast<int>(keyboard->y + digit->y) - 24,
                        static_cast<int>(keyboard->x + digit->x) + 32, static_cast<int>(keyboard->y + digit->y) + 40};
    const std::vector<unsigned long> octave_before = region_pixels(WindowPixels(d), led);
    xdotool(server.display, {"key", "minus", "z"});
    bool played = false;
    for (int attempt = 0; attempt < 200 && !played; attempt++) {
        usleep(50000);
        editor.wait_for("never printed", 0.01);
        played = region_pixels(WindowPixels(d), led) != octave_before;
    }
    EXPECT_TRUE(played) << "the computer keys did not reach the keyboard";
    XCloseDisplay(d);
    editor.kill_now();
}
