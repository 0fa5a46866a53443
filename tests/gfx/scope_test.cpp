#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "gfx/zeb_draw.h"
#include "host/scope.h"
#include "gl_screen.h"

namespace {

const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// scopetest's viewport is 784 rows tall on a 768-row window: the 2D view is stretched and its top cut.
double scope_row(double y) { return y * 784.0 / 768.0 - 16.0; }

// True when colour c lies in column x or its left neighbour (the stroke sits on their border) near row.
bool stroke_near(const Shot& shot, int x, double row, Rgb c)
{
    for (int cx : {x - 1, x})
        for (int r : shot.rows_of(cx, c))
            if (std::fabs(r + 0.5 - row) <= 1.5)
                return true;
    return false;
}

struct Oracle {
    VCO osc110{1.0f, 110.0f, WAVE_SINE}, osc55{1.0f, 55.0f, WAVE_SINE}, osc220{1.0f, 220.0f, WAVE_SINE};
    void step()
    {
        osc110.evolue();
        osc55.evolue();
        osc220.evolue();
    }
};

void expect_column(const Shot& shot, int x, const Oracle& o)
{
    const float a = o.osc110.value * 64, b = o.osc55.value * 64, c = o.osc220.value * 64;
    const float s = (o.osc110.value + o.osc55.value + o.osc220.value) * 64;
    const struct {
        double y;
        Rgb colour;
    } strokes[] = {{128, kWhite}, {256, kWhite}, {384, kWhite}, {512, kWhite}, {a + 128, kRed},
                   {b + 256, kGreen}, {c + 384, kBlue}, {s + 512, kWhite}};
    const int count = static_cast<int>(std::size(strokes));
    for (int i = 0; i < count; i++) {
        const auto& k = strokes[i];
        // A stroke drawn later over the same rows hides this one.
        bool hidden = false;
        for (int later = i + 1; later < count; later++)
            hidden = hidden || std::fabs(strokes[later].y - k.y) < 1.5;
        if (hidden)
            continue;
        EXPECT_TRUE(stroke_near(shot, x, scope_row(k.y + 0.5), k.colour))
            << "column " << x << " y " << k.y << " colour " << k.colour.r << "," << k.colour.g << "," << k.colour.b;
    }
}

} // namespace

TEST(ScopeTest, DrawsBaselinesAndTheThreeOscillatorsAndWrapsAfter1025Frames)
{
    open_gl_screen();
    reset_gl_screen();
    resizeWindow(1024, 784, 1);
    SCOPE_TEST scope;
    Oracle oracle;
    for (int frame = 1; frame <= 300; frame++) {
        scope.frame();
        oracle.step();
        if (frame == 100 || frame == 300)
            expect_column(Shot(GL_BACK), frame, oracle);
    }
    for (int frame = 301; frame <= 1025; frame++) {
        scope.frame();
        oracle.step();
    }
    EXPECT_EQ(scope.X, 0.0f);
    // After the wrap the 110 Hz and 55 Hz traces restart from phase 0; the 220 Hz one runs on.
    oracle.osc110.phase = 0;
    oracle.osc55.phase = 0;
    reset_gl_screen();
    resizeWindow(1024, 784, 1);
    scope.frame();
    oracle.step();
    // Strokes pile up in the back buffer, which is never cleared.
    const Shot shot(GL_BACK);
    expect_column(shot, 1, oracle);
    EXPECT_TRUE(shot.rows_of(1026 % 1024, kWhite).empty());
}
