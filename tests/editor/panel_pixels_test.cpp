/*
 * Draws single panels into a GL window and reads the pixels back, to compare what a knob, an
 * octave display and a power button look like with the state of the module behind them. A test
 * opens the screen, makes a panel and gives it a place, then alternates between draw and the
 * fixture's drag or click, which run a frame of the panel so that the next draw shows the change.
 * The measuring helpers work on the Shot that draw returns, at the panel's position plus the
 * widget's.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cmath>
#include <vector>

#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "engine/pcf.h"
#include "engine/sequencer.h"
#include "engine/vco.h"
#include "gfx/zeb_draw.h"
#include "gl_screen.h"
#include "panel_fixture.h"

namespace {

void start_2d()
{
    open_gl_screen();
    if (bibliotheque_graphique->get_index_image("KNOB") < 0)
        bibliotheque_graphique->load_ZIM("GFX/zmodular.zim");
    reset_gl_screen();
    glDisable(GL_DEPTH_TEST);
    OrthoMode(0, 0, kScreenW, kScreenH);
}

// The shot is taken from the back buffer with no swap, so it holds the frame just drawn.
// PerspectiveMode undoes the OrthoMode of start_2d.
Shot draw(OBJET& panel)
{
    start_2d();
    panel.toggle_all_draw_flag(1);
    panel.Draw_Scene(nullptr, 1);
    PerspectiveMode();
    return Shot(GL_BACK);
}

// The pixels of a widget's picture as drawn on screen, row by row.
std::vector<Rgb> region(const Shot& shot, const OBJET& panel, const SPRITE& s)
{
    std::vector<Rgb> pixels;
    const int x0 = static_cast<int>(panel.x + s.x), y0 = static_cast<int>(panel.y + s.y);
    for (int row = 0; row < static_cast<int>(s.h); row++)
        for (int x = 0; x < static_cast<int>(s.w); x++)
            pixels.push_back(shot.at(x0 + x, y0 + row));
    return pixels;
}

// The direction, in degrees, of the knob's bright pointer line from the knob's centre.
double pointer_angle(const Shot& shot, const OBJET& panel, const SPRITE& knob)
{
    // Adds up the offsets of the bright pixels from the centre; the sum points along the line.
    // Rows count downwards, so the angle grows clockwise on screen. With no bright pixel the
    // result is 0.
    const double cx = panel.x + knob.x + knob.w / 2, cy = panel.y + knob.y + knob.h / 2;
    double sx = 0, sy = 0;
    for (int row = 0; row < static_cast<int>(knob.h); row++)
        for (int x = 0; x < static_cast<int>(knob.w); x++) {
            const int px = static_cast<int>(panel.x + knob.x) + x, py = static_cast<int>(panel.y + knob.y) + row;
            const Rgb p = shot.at(px, py);
            if (p.r > 200 && p.g > 200 && p.b > 200) {
                sx += px + 0.5 - cx;
                sy += py + 0.5 - cy;
            }
        }
    return std::atan2(sy, sx) * 180 / M_PI;
}

// The size of the turn by the shorter way, 0 to 180. From 170 to -145 the difference is -315;
// adding 540 gives 225, and less 180 that is 45. The 540 also keeps fmod's argument positive for
// angles from atan2.
double turned(double from, double to)
{
    double d = std::fmod(to - from + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

} // namespace

TEST(PanelPixels, AKnobTurnsOneDegreePerDragStep)
{
    start_2d();
    VCO vco(1.0f, 110.0f, WAVE_SINE);
    VCO_GUI panel(&vco, 0, 0, "0");
    panel.x = 200;
    panel.y = 150;
    SPRITE* knob = widget(panel, "SLD_FREQUENCE");
    const int angle = knob->angle;
    const double before = pointer_angle(draw(panel), panel, *knob);
    drag(panel, "SLD_FREQUENCE", 45, true);
    EXPECT_EQ(knob->angle, angle + 45);
    EXPECT_EQ(vco.freq, 155.0f);
    const Shot after = draw(panel);
    EXPECT_NEAR(turned(before, pointer_angle(after, panel, *knob)), 45, 8);
    drag(panel, "SLD_FREQUENCE", 45, false);
    EXPECT_NEAR(turned(before, pointer_angle(draw(panel), panel, *knob)), 0, 8);
}

TEST(PanelPixels, TheOctaveDisplayShowsItsDigit)
{
    start_2d();
    KEYBOARD keyboard;
    keyboard.octave = 4;
    KEYBOARD_GUI panel(&keyboard, 0, 0, "0");
    panel.x = 300;
    panel.y = 200;
    SPRITE* display = widget(panel, "SPRITE_OCT");
    // The same pictures drawn on their own, as the reference of what each digit looks like.
    auto digit = [&](int index) {
        start_2d();
        SPRITE reference("LED_NUMERIC_1_0", 0, 0, 0, 0, 0, 1.0f, 0, 255);
        char name[kNameSize];
        std::snprintf(name, sizeof name, "LED_NUMERIC_1_%d", index);
        reference.set_sprite_NAME(name);
        reference.evolue();
        reference.x = panel.x + display->x;
        reference.y = panel.y + display->y;
        reference.blit(nullptr);
        PerspectiveMode();
        return region(Shot(GL_BACK), panel, *display);
    };
    const std::vector<Rgb> shown = region(draw(panel), panel, *display);
    // The picture's number is the octave plus one: octave 4 must match picture 5 and, after one
    // click up, octave 5 must match picture 6.
    const std::vector<Rgb> five = digit(5), six = digit(6);
    ASSERT_EQ(display->w, 8);
    // If the two reference pictures were equal, the comparisons below would prove nothing.
    ASSERT_NE(five, six);
    EXPECT_EQ(shown, five);
    click(panel, "BUTTON_OCT_UP");
    EXPECT_EQ(keyboard.octave, 5);
    EXPECT_EQ(region(draw(panel), panel, *display), six);
}

TEST(PanelPixels, PowerButtonsShowTheirTwoPictures)
{
    PCF pcf;
    pcf.power = 1;
    VCF_GUI panel(&pcf, 0, 0, "0");
    panel.x = 100;
    panel.y = 100;
    SPRITE* power = widget(panel, "POWER");
    // Sums how far red stands above the mean of green and blue. A grey pixel adds 0, one of 200,
    // 100, 60 adds 120, so the panel's neutral parts hardly count.
    auto redness = [&](const Shot& shot) {
        int sum = 0;
        for (const Rgb& p : region(shot, panel, *power))
            sum += p.r - (p.g + p.b) / 2;
        return sum;
    };
    const int lit = redness(draw(panel));
    click(panel, "POWER");
    EXPECT_EQ(pcf.power, 0);
    const int dark = redness(draw(panel));
    EXPECT_GT(lit, dark + 500) << "lit " << lit << ", dark " << dark;
    click(panel, "POWER");
    EXPECT_EQ(pcf.power, 1);
    EXPECT_EQ(redness(draw(panel)), lit);
}
