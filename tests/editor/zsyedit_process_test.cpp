#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "editor/panel_kit.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/vco.h"
#include "gl_screen.h"

// Last: Xlib defines macros that clash with the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// Runs xdotool on the test's display, as a person's mouse and keyboard would act.
int xdotool(const std::string& display, const std::vector<std::string>& args)
{
    ChildProcess tool("/usr/bin/xdotool", args, {"DISPLAY=" + display});
    return tool.wait_exit(20);
}

// Lit pixels of the screen: the panels, once they are drawn.
int lit_pixels(Display* d)
{
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int lit = 0;
    for (int y = 0; y < kScreenH; y += 4)
        for (int x = 0; x < kScreenW; x += 4)
            lit += (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

// The whole screen, a pixel a word.
std::vector<unsigned long> screen_of(Display* d)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < kScreenH; y++)
        for (int x = 0; x < kScreenW; x++)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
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

} // namespace

TEST(ZsyeditProgram, AKnobDragChangesThePatchThatASaveWrites)
{
    Xvfb server;
    ASSERT_FALSE(server.display.empty());
    const std::string saved = "zsyedit_test_" + std::to_string(getpid()) + ".zsy";
    ChildProcess editor(bin_path("zsyedit"), {"ZSY/vco.zsy"},
                        {"DISPLAY=" + server.display, "LIBGL_ALWAYS_SOFTWARE=1", remote_port_env(kPort),
                         "LSAN_OPTIONS=suppressions=" ZSY_SOURCE_DIR "/tests/support/x11.supp"});
    editor.send("41");  // NoSound, its only driver
    ASSERT_TRUE(editor.wait_for("Genrators", 60)) << editor.output();

    Display* d = XOpenDisplay(server.display.c_str());
    ASSERT_NE(d, nullptr);
    int lit = 0;
    for (int attempt = 0; attempt < 200 && lit < 2000; attempt++) {
        usleep(50000);
        editor.wait_for("never printed", 0.01);  // keeps its output flowing
        lit = lit_pixels(d);
    }
    EXPECT_GE(lit, 2000) << "the panels are not on screen";
    XCloseDisplay(d);

    // The first column's oscillator panel stands at (32, 8); its frequency knob's centre is (58, 98).
    // Five pixels up while the button is held: five steps down by the fine-step rule.
    EXPECT_EQ(xdotool(server.display, {"mousemove", "58", "98", "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                        "mousemove", "58", "93", "sleep", "0.5", "mouseup", "1", "sleep", "0.3"}),
              0);
    EXPECT_EQ(xdotool(server.display, {"key", "s"}), 0);
    ASSERT_TRUE(editor.wait_for("Save - Entrez le nom du fichier :", 20)) << editor.output();
    editor.send(saved + "\n");
    const std::string path = "ZSY/" + saved;
    for (int attempt = 0; attempt < 100 && !std::filesystem::exists(path); attempt++) {
        usleep(50000);
        editor.wait_for("never printed", 0.01);
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << editor.output().substr(0, 2000);

    EXPECT_EQ(xdotool(server.display, {"key", "Escape"}), 0);
    EXPECT_TRUE(editor.wait_for("ESACEPPEEO", 20));
    EXPECT_EQ(editor.wait_exit(20), 0);

    const std::map<std::string, float> before = frequencies("ZSY/vco.zsy"), after = frequencies(path);
    std::filesystem::remove(path);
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
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.back());
        EXPECT_EQ(xdotool(server.display, step.keys), 0);
        const std::vector<unsigned long> now = settled();
        if (step.back_to_first)
            EXPECT_TRUE(now == first);
        else
            EXPECT_GE(lit_extent(now)[step.extent_index], step.at_least);
    }
    XCloseDisplay(d);
    EXPECT_EQ(xdotool(server.display, {"key", "Escape"}), 0);
    EXPECT_EQ(editor.wait_exit(20), 0);
}
