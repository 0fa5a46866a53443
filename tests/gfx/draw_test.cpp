#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gfx/font_engine.h"
#include "gfx/zeb_lib.h"
#include "host/scope.h"
#include "gl_screen.h"

namespace {

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// A 24-bit picture of four coloured quadrants: red, green on top, blue, white below.
SDL_Surface* quadrants(int w, int h)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    const Uint32 colours[2][2] = {{SDL_MapRGB(s->format, 255, 0, 0), SDL_MapRGB(s->format, 0, 255, 0)},
                                  {SDL_MapRGB(s->format, 0, 0, 255), SDL_MapRGB(s->format, 255, 255, 255)}};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
            SDL_Rect q = {static_cast<Sint16>(c * w / 2), static_cast<Sint16>(r * h / 2),
                          static_cast<Uint16>(w / 2), static_cast<Uint16>(h / 2)};
            SDL_FillRect(s, &q, colours[r][c]);
        }
    return s;
}

void start_2d()
{
    open_gl_screen();
    reset_gl_screen();
    OrthoMode(0, 0, kScreenW, kScreenH);
}

// Lit rows of column x (any channel above zero), from top.
std::vector<int> lit_rows(const Shot& shot, int x)
{
    std::vector<int> rows;
    for (int row = 0; row < kScreenH; row++) {
        const Rgb p = shot.at(x, row);
        if (p.r + p.g + p.b > 0)
            rows.push_back(row);
    }
    return rows;
}

// One sample of the trace at y pixels: magenta from the middle towards y, white at the mirrored end.
void expect_trace(const Shot& shot, int x, int y)
{
    const std::vector<int> middle = shot.rows_of(x, {0, 255, 255});
    ASSERT_EQ(middle.size(), 1u);
    const int m = middle[0];
    // A point on a pixel corner may fall on either side.
    EXPECT_NEAR(m, 512, 1);
    std::vector<int> expected;
    const int sign = y > 0 ? -1 : 1;
    for (int j = std::abs(y) - 1; j >= 1; j--)
        expected.push_back(m + sign * j);
    if (sign > 0)
        std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(shot.rows_of(x, {255, 0, 255}), expected);
    EXPECT_EQ(shot.rows_of(x, kWhite), std::vector<int>{m + y});
}

} // namespace

TEST(Draw, TexturedSpriteLandsUprightWhereDrawTrianglePutsIt)
{
    start_2d();
    bibliotheque_graphique->add_image("QUADRANTS", quadrants(8, 4), 8, 4);
    SPRITE sprite("QUADRANTS", 200, 100, 0, 0, 0, 8.0f, 0, 255);
    sprite.blit(nullptr);
    PerspectiveMode();
    // Centre (200 + 4, 100 + 2), 64 by 32 pixels: x 172..235, rows 86..117, where the sprite's point test says.
    const Shot shot(GL_BACK);
    const struct {
        int x, row;
        Rgb colour;
    } cases[] = {{174, 88, kRed},   {234, 88, kGreen}, {174, 114, kBlue}, {234, 114, kWhite},
                 {172, 86, kRed},   {235, 117, kWhite}, {171, 95, kBlack}, {236, 95, kBlack},
                 {204, 85, kBlack}, {204, 118, kBlack}};
    for (const auto& c : cases) {
        const Rgb p = shot.at(c.x, c.row);
        EXPECT_EQ(p, c.colour) << c.x << "," << c.row << " is " << p.r << " " << p.g << " " << p.b;
    }
    EXPECT_EQ(sprite.w, 8.0f);
    EXPECT_EQ(sprite.h, 4.0f);
    EXPECT_EQ(sprite.changed, 0);
}

TEST(Draw, QuadUndoesOnlyTheBlendingItTurnedOn)
{
    const struct {
        int additive, substractive, alpha;
        bool blend_after, depth_after;
        GLint source_after;
    } cases[] = {
        {0, 0, 255, true, false, GL_ONE},  // opaque: state untouched
        {0, 0, 128, false, true, GL_SRC_ALPHA},
        {1, 0, 255, false, true, GL_SRC_COLOR},
        {0, 1, 128, false, true, GL_DST_COLOR},  // the later mode's function stays
    };
    for (const auto& c : cases) {
        start_2d();
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_ZERO);
        unsigned int texture = 0;
        draw_triangle(&texture, 100, 100, 0, 0, 0, 90, 4, 4, c.additive, c.substractive, c.alpha);
        GLint source = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend_after) << c.additive << c.substractive << c.alpha;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depth_after) << c.additive << c.substractive << c.alpha;
        EXPECT_EQ(source, c.source_after) << c.additive << c.substractive << c.alpha;
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
        EXPECT_EQ(colour[3], 1.0f);
        PerspectiveMode();
    }
}

TEST(Draw, MaskCutsThePictureOutOfWhatIsDrawn)
{
    start_2d();
    FillRect(0, 0, kScreenW, kScreenH, static_cast<int>(0xFF404040u));
    bibliotheque_graphique->add_image("MASK_QUADRANTS", quadrants(8, 4), 8, 4);
    SDL_Surface* blue = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 4, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    SDL_FillRect(blue, nullptr, SDL_MapRGB(blue->format, 0, 0, 128));
    bibliotheque_graphique->add_image("MASKED_BLUE", blue, 8, 4);
    SPRITE sprite("MASKED_BLUE", 200, 100, 0, 0, 0, 8.0f, 0, 255);
    std::snprintf(sprite.MASK_NAME, sizeof sprite.MASK_NAME, "%s", "MASK_QUADRANTS");
    sprite.evolue();
    glEnable(GL_DEPTH_TEST);
    sprite.blit(nullptr);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    PerspectiveMode();
    // The grey below is multiplied by the mask's quadrants, then the blue picture is added.
    const Shot shot(GL_BACK);
    const struct {
        int x, row;
        Rgb colour;
    } cases[] = {{174, 88, {64, 0, 128}}, {234, 88, {0, 64, 128}}, {174, 114, {0, 0, 192}},
                 {234, 114, {64, 64, 192}}, {171, 95, {64, 64, 64}}};
    for (const auto& c : cases) {
        const Rgb p = shot.at(c.x, c.row);
        EXPECT_EQ(p, c.colour) << c.x << "," << c.row << " is " << p.r << " " << p.g << " " << p.b;
    }
}

TEST(Draw, FillRectCoversItsRectangleAndRestoresBlendAndDepth)
{
    const struct {
        unsigned argb;
        bool blend_before, depth_before, blend_after, depth_after;
        Rgb inside;
    } cases[] = {
        {0xFF00FF00u, true, false, true, false, kGreen},  // opaque: state untouched
        {0xFF0000FFu, false, true, false, true, kBlue},
        {0x80FF0000u, true, false, false, true, {128, 0, 0}},  // translucent over black
        {0x00FFFFFFu, false, false, false, true, kBlack},
    };
    for (const auto& c : cases) {
        start_2d();
        c.blend_before ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        c.depth_before ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        FillRect(10, 20, 30, 40, static_cast<int>(c.argb));
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend_after) << std::hex << c.argb;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depth_after) << std::hex << c.argb;
        glDisable(GL_BLEND);
        PerspectiveMode();
        const Shot shot(GL_BACK);
        const Rgb in = shot.at(25, 40);
        EXPECT_NEAR(in.r, c.inside.r, 1) << std::hex << c.argb;
        EXPECT_EQ(in.g, c.inside.g) << std::hex << c.argb;
        EXPECT_EQ(in.b, c.inside.b) << std::hex << c.argb;
        // Rows 20..59 and columns 10..39 are covered.
        for (const auto& p : {std::pair{10, 20}, std::pair{39, 59}})
            EXPECT_EQ(shot.at(p.first, p.second), c.inside) << std::hex << c.argb;
        for (const auto& p : {std::pair{9, 40}, std::pair{40, 40}, std::pair{25, 19}, std::pair{25, 60}})
            EXPECT_EQ(shot.at(p.first, p.second), kBlack) << std::hex << c.argb;
    }
}

TEST(Draw, CableIsSixStrokesSaggingToTheSumOfBothHeights)
{
    start_2d();
    glDisable(GL_DEPTH_TEST);
    draw_fil(nullptr, 100, 100, 200, 100, 0xFFFFFF);
    PerspectiveMode();
    const Shot shot(GL_BACK);
    // Control points (100, 100), (150, 200), (200, 100): the middle of the curve is at row 150.
    const std::vector<int> rows = lit_rows(shot, 150);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_NEAR(rows[0], 147.5, 1.5);
    std::vector<int> grey;
    for (int r : rows)
        grey.push_back(shot.at(150, r).g);
    // Brightest along the middle two strokes, a quarter darker at each step outwards.
    EXPECT_EQ(grey, (std::vector<int>{144, 192, 255, 255, 192, 144}));
    for (int i = 1; i < 6; i++)
        EXPECT_EQ(rows[i], rows[0] + i);
    // Both ends sit at row 100 and the curve stays between its ends.
    EXPECT_FALSE(lit_rows(shot, 101).empty());
    EXPECT_TRUE(lit_rows(shot, 98).empty());
    EXPECT_TRUE(lit_rows(shot, 202).empty());
}

// Cables between ends low in the window sag only as far as the row they are given, and still sag where there is room.
TEST(Draw, CableSagsNoLowerThanItsLowestRow)
{
    const struct {
        int x1, y1, x2, y2, lowest;
        int deepest_at_least;
    } cases[] = {
        {100, 400, 300, 500, 599, 560},  // the sum of the heights would be far below the window
        {100, 590, 300, 590, 599, 590},  // both ends near the foot: hardly any sag
        {100, 300, 300, 500, 599, 560},
        {100, 100, 200, 100, kNoLowestRow, 152},  // room enough: the usual sag
        {100, 450, 300, 350, 767, 600},
    };
    for (const auto& c : cases) {
        start_2d();
        glDisable(GL_DEPTH_TEST);
        draw_fil(nullptr, c.x1, c.y1, c.x2, c.y2, 0xFFFFFF, c.lowest);
        PerspectiveMode();
        const Shot shot(GL_BACK);
        int deepest = 0;
        for (int x = c.x1; x <= c.x2; x++)
            for (int row : lit_rows(shot, x))
                deepest = std::max(deepest, row);
        EXPECT_LE(deepest, std::min(c.lowest, kScreenH - 1)) << c.y1 << " " << c.y2;
        EXPECT_GE(deepest, c.deepest_at_least) << c.y1 << " " << c.y2;
    }
}

TEST(Draw, TextPrintsTwoLinesOneLineHeightApart)
{
    start_2d();
    PerspectiveMode();
    FONT_ENGINE fonts("Zeb_Engine/FONTS.TXT");
    ASSERT_EQ(fonts.font_count, 2);
    EXPECT_EQ(fonts.font_names[1], "DEJAVU_MONO");
    const freetype::font_data& font = fonts.get_Font(0, 20);
    ASSERT_NE(font.texture, 0u);
    glColor3f(1, 1, 1);
    freetype::print(font, 100, 300, "I\nI");
    const Shot shot(GL_BACK);
    // Lit rows across the columns of the letters, as runs.
    std::vector<int> rows;
    for (int row = 0; row < kScreenH; row++)
        for (int x = 95; x < 130; x++)
            if (shot.at(x, row).r > 128) {
                rows.push_back(row);
                break;
            }
    ASSERT_FALSE(rows.empty());
    std::vector<std::pair<int, int>> runs;
    for (int r : rows) {
        if (runs.empty() || r != runs.back().second + 1)
            runs.push_back({r, r});
        else
            runs.back().second = r;
    }
    ASSERT_EQ(runs.size(), 2u);
    // The first line stands on row 768 - 300; the second one line height (20 / 0.63) lower.
    EXPECT_NEAR(runs[0].second, kScreenH - 300 - 1, 1);
    EXPECT_NEAR(runs[1].second - runs[0].second, 20 / 0.63, 1);
    EXPECT_EQ(runs[1].second - runs[1].first, runs[0].second - runs[0].first);
    // Printing with an empty entry draws nothing.
    reset_gl_screen();
    freetype::print(fonts.get_Font(3, 12), 100, 300, "I");
    freetype::print(fonts.get_Font(0, 40), 100, 300, "I");
    EXPECT_TRUE(lit_rows(Shot(GL_BACK), 102).empty());
}

TEST(Draw, FontListStopsOnceTheTableIsFullAndOpensOnlyRegularFiles)
{
    start_2d();
    const std::string list = testing::TempDir() + "fonts_" + std::to_string(getpid()) + ".txt";
    const char* const face = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    {
        std::ofstream out(list);
        out << "FONTS 1\n";
        for (int i = 0; i < 12; i++)
            out << "F" << i << " " << face << "\n";
        out << "END\n";
    }
    testing::internal::CaptureStdout();
    FONT_ENGINE fonts(list.c_str());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fonts.font_count, kMaxFonts);
    EXPECT_EQ(fonts.font_names[kMaxFonts - 1], "F9");
    const std::string full = "Table des fontes pleine: reste de [" + list + "] ignore a partir de [" + face + "]\n";
    EXPECT_NE(printed.find(full), std::string::npos) << printed;
    EXPECT_EQ(printed.find(full), printed.rfind("Table des fontes")) << "one message";

    // A pipe named as a font fails at once instead of waiting for a writer.
    const std::string pipe = testing::TempDir() + "font_pipe_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(list) << "FONTS 1 PIPE " << pipe << " END";
    testing::internal::CaptureStdout();
    EXPECT_THROW(FONT_ENGINE piped(list.c_str()), std::runtime_error);
    testing::internal::GetCapturedStdout();
    unlink(pipe.c_str());
    unlink(list.c_str());
}

TEST(Draw, OscilloscopeTracesEachSampleAndClearsWhenTheTraceIsFull)
{
    start_2d();
    PerspectiveMode();
    OSCILLOSCOPE scope;
    scope.MX = 5;
    scope.step(0.5f, 12288);
    Shot shot(GL_BACK);
    // 3072 frames a buffer: the trace moves 4 / 1000 * 8 pixels a sample.
    EXPECT_FLOAT_EQ(scope.MX, 5 + 4.0f / 1000 * 8.0f);
    expect_trace(shot, 5, 64);
    scope.MX = 801;
    scope.step(-0.25f, 12288);
    shot = Shot(GL_BACK);
    EXPECT_TRUE(lit_rows(shot, 5).empty());
    expect_trace(shot, 0, -32);
}
