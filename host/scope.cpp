/*
 * Plots sound with immediate-mode GL, one column at a time, in an already open window. SCOPE_TEST
 * steps its own three oscillators once per frame, strokes each and their sum, and shows the frame
 * at once. OSCILLOSCOPE is fed samples by its caller and lets a whole sweep gather before it swaps
 * buffers. Both keep their column between calls and wrap it at a limit of their own.
 */
#include "host/scope.h"

#include <GL/gl.h>
#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/shared_rand.h"
#include "gfx/font_engine.h"
#include "gfx/zeb_draw.h"
#include "host/wave_viewer.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// A value of 1 rises 64 rows, half the 128 between baselines.
constexpr float kScopeGain = 64.0f;
constexpr int kReportMs = 4999;
constexpr float kTraceGain = 128.0f;
constexpr int kTraceMiddle = 512;
constexpr int kTraceWidth = 800;

void stroke(float x, float top, float bottom)
{
    glVertex2f(x, top);
    glVertex2f(x, bottom);
}

void point(float x, float y, float r, float g, float b)
{
    glColor3f(r, g, b);
    glVertex3f(x, y, 0);
}

} // namespace

SCOPE_TEST::SCOPE_TEST()
{
    // Replaces the 110 Hz all three are declared with; the two arrays must keep the same order.
    const float freqs[] = {110.0f, 55.0f, 220.0f};
    VCO* oscs[] = {&osc110, &osc55, &osc220};
    for (int i = 0; i < 3; i++) {
        oscs[i]->phase_offset = 0;
        oscs[i]->freq = freqs[i];
    }
}

void SCOPE_TEST::frame()
{
    osc110.evolue();
    osc55.evolue();
    osc220.evolue();
    OrthoMode(0, 0, kWidth, kHeight);
    SDL_PollEvent(nullptr);
    const float a = osc110.value * kScopeGain, b = osc55.value * kScopeGain, c = osc220.value * kScopeGain;
    const float s = (osc110.value + osc55.value + osc220.value) * kScopeGain;
    X = X + 1;
    // X = 1024 is still drawn; 1025 wraps to 0.
    if (X > kWidth) {
        // The 220 Hz oscillator runs on, so its trace drifts against the other two.
        osc110.phase = 0;
        osc55.phase = 0;
        X = 0;
    }
    glBegin(GL_LINES);
    glColor3f(1, 1, 1);
    for (float baseline : {128.0f, 256.0f, 384.0f, 512.0f})
        stroke(X, baseline + 1, baseline);
    // Sums kept in this order: rounding puts the strokes on exactly these rows.
    glColor3f(1, 0, 0);
    // With a = 32 the stroke runs between rows 160 and 161.
    stroke(X, a + 1 + 128, a + 128);
    glColor3f(0, 1, 0);
    stroke(X, b + 1 + 256, b + 256);
    glColor3f(0, 0, 1);
    stroke(X, c + 1 + 256 + 128, c + 256 + 128);
    glColor3f(1, 1, 1);
    stroke(X, s + 1 + 256 + 256, s + 256 + 256);
    glEnd();
    PerspectiveMode();
    SDL_GL_SwapBuffers();

    Frames = Frames + 1;
    const int t = static_cast<int>(SDL_GetTicks());
    // T0 starts at 0, so the first report also counts the time from SDL's start to the first
    // frame.
    if (t - T0 > kReportMs) {
        const float seconds = static_cast<float>(t - T0) / 1000.0f;
        const float fps = static_cast<float>(Frames) / seconds;
        std::printf("%d frames in %g seconds = %g FPS\n", Frames, static_cast<double>(seconds), static_cast<double>(fps));
        T0 = t;
        Frames = 0;
    }
}

void OSCILLOSCOPE::step(float v, int length)
{
    const auto y = static_cast<float>(v * static_cast<double>(kTraceGain));
    // Both divisions are whole: 12288 bytes are 3072 frames and give 4; a length under 2800 gives
    // 0 and MX stands still.
    const auto d = static_cast<float>((length / 4) / 700);
    if (static_cast<int>(MX) > kTraceWidth) {
        std::printf("Draw\n");
        MX = 0;
        const freetype::font_data& font = FONTS.get_Font(0, 12);
        freetype::print(font, 400, 347, "SALUT");
        for (int i = 0; i < 50; i++) {
            // ty is drawn before tx, 100 numbers a sweep from the shared sequence: another count
            // or order changes what its other users get.
            const int ty = 747 - (shared_rand() % 800);
            const int tx = shared_rand() % 800;
            freetype::print(font, static_cast<float>(tx), static_cast<float>(ty), "SALUT");
        }
        glColor3f(1, 1, 1);
        std::printf("Blit\n");
        PerspectiveMode();
        SDL_GL_SwapBuffers();
        OrthoMode(0, 0, kWidth, kHeight);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT);
    }
    MX = MX + d / 1000 * ZOOM_FACTOR;
    OrthoMode(0, 0, kWidth, kHeight);
    glBegin(GL_POINTS);
    if (y != 0) {
        point(MX, y + kTraceMiddle, 1, 1, 1);
        // A y of 6.4 gives six points, j = 1 to 6.
        for (int j = 1; static_cast<float>(j) < std::fabs(y); j++)
            point(MX, static_cast<float>(y >= 0 ? kTraceMiddle - j : kTraceMiddle + j), 1, 0, 1);
    }
    point(MX, kTraceMiddle, 0, 1, 1);
    glEnd();
    PerspectiveMode();
}
