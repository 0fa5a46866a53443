#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "editor/panel_kit.h"
#include "editor/scene.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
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

    // The first oscillator panel stands at (0, 25); its frequency knob's centre is (26, 115).
    // Five pixels up while the button is held: five steps down by the fine-step rule.
    EXPECT_EQ(xdotool(server.display, {"mousemove", "26", "115", "sleep", "0.3", "mousedown", "1", "sleep", "0.3",
                                        "mousemove", "26", "110", "sleep", "0.5", "mouseup", "1", "sleep", "0.3"}),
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
    open_gl_screen();
    if (bibliotheque_graphique->get_index_image("KNOB") < 0)
        bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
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
    fill_NOTE2FREQ();
    GENERATOR* outer = gen;
    gen = new GENERATOR("docs/panels.zsy");
    PanelList panels;
    initialise_gui_from_current(panels);
    auto panel_of = [&](const std::string& kind) -> OBJET* {
        for (OBJET* p : panels)
            if (kind_of(p) == kind)
                return p;
        return nullptr;
    };
    // The scene is larger than the window: the arrow keys scroll it, here as there, until a place is well inside.
    const auto bring_into_view = [&](const auto& place) {
        for (const auto& [key, dx, dy] : {std::tuple{"Right", -64, 0}, {"Left", 64, 0}, {"Down", 0, -64}, {"Up", 0, 64}})
            for (int step = 0; step < 40; step++) {
                const auto [x, y] = place();
                const bool out = (dx < 0 && x > kScreenW - 120) || (dx > 0 && x < 40) ||
                                 (dy < 0 && y > kScreenH - 120) || (dy > 0 && y < 40);
                if (!out)
                    break;
                xdotool(server.display, {"key", key});
                for (OBJET* p : panels) {
                    p->x += static_cast<float>(dx);
                    p->y += static_cast<float>(dy);
                }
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
        if (std::string(row.widget) == "VIEW")
            panel->toggle_view_mode(1);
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
    release_panels(panels);
    delete gen;
    gen = outer;
    editor.kill_now();
}
