#include <gtest/gtest.h>

#include <unistd.h>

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
