/*
 * Draws panels and cables into a GL window and checks single pixels read back from the frame. The
 * usual path is start_2d for the projection and the test pictures, a small RC text loaded into an
 * OBJET, a draw call, then shoot to read the result. Expected pixels are worked out from the
 * panel's place plus the child's offset and size, so those numbers must change together. Pictures
 * stay in the process-wide bibliotheque_graphique, which the tests share. The last test needs no
 * screen because it looks at coordinates and picture names alone.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font_engine.h"
#include "gfx/zeb_panel.h"
#include "gfx/zeb_wires.h"
#include "gl_screen.h"

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// Added once per program: the library keeps its pictures for the whole process.
void picture(const char* name, int w, int h, Uint8 r, Uint8 g, Uint8 b)
{
    if (bibliotheque_graphique->get_index_image(name) >= 0)
        return;
    // The masks put red in the lowest byte, and the alpha mask of 0 makes a picture without
    // transparency.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    bibliotheque_graphique->add_image(name, s, w, h);
}

void start_2d()
{
    open_gl_screen();
    reset_gl_screen();
    // Without the depth test, a later draw covers an earlier one, so drawing order alone decides
    // which picture is on top.
    glDisable(GL_DEPTH_TEST);
    OrthoMode(0, 0, kScreenW, kScreenH);
    picture("TEST_BACK_FOND", 40, 20, 255, 0, 0);
    picture("TEST_PLATE_FOND", 40, 20, 0, 255, 0);
    picture("TEST_DOT", 4, 4, 0, 0, 255);
}

std::string rc_file(const std::string& text)
{
    const std::string path = testing::TempDir() + "draw.RC";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Each call overwrites the same file, so load one text before asking for the
    // next.
    std::ofstream(path) << text;
    return path;
}

Shot shoot()
{
    // Pairs with the OrthoMode call in start_2d. No test here swaps the buffers after drawing, so
    // the frame is read from the back one.
    PerspectiveMode();
    return Shot(GL_BACK);
}

} // namespace

TEST(PanelDraw, BackgroundPictureThenChildrenButNoFondPictures)
{
    start_2d();
    OBJET panel(0, 0, "1");
    // After name, picture and mask (0 for none) come x, y, is_key, key, additive, zoom, angle and
    // alpha.
    panel.load_RC(rc_file("SPRITE IMAGE_FOND TEST_BACK_FOND 0 0 0 0 0 0 1.0 0 255\n"
                          "SPRITE PLATE TEST_PLATE_FOND 0 20 0 0 0 0 1.0 0 255\n"
                          "SPRITE DOT TEST_DOT 0 10 5 0 0 0 1.0 0 255\n").c_str());
    EXPECT_EQ(panel.w, 40);
    EXPECT_EQ(panel.h, 20);
    // The panel is moved after loading, so the dot can only appear at 100 + 10, 100 + 5 if drawing
    // adds the panel's place to the child's own.
    panel.x = 100;
    panel.y = 100;
    panel.Draw_Scene(nullptr, 1);
    const Shot shot = shoot();
    const int top = 100;
    EXPECT_EQ(shot.at(100, top), kRed);
    EXPECT_EQ(shot.at(139, top + 19), kRed);
    EXPECT_EQ(shot.at(140, top), kBlack);
    EXPECT_EQ(shot.at(111, top + 6), kBlue);   // the dot at (10, 5) within the panel
    EXPECT_EQ(shot.at(120, top + 25), kBlack);  // the "FOND" plate below is never drawn as a child
    EXPECT_EQ(panel.width, 40);
    EXPECT_EQ(panel.changed, 1);
}

TEST(PanelDraw, WithoutBackgroundTheColourIsFilledWithThePanelsAlpha)
{
    start_2d();
    OBJET panel(0, 0, "1");
    panel.load_RC(rc_file("THIS COLOR=3355443;WIDTH=50;HEIGHT=30;ALPHA=200;").c_str());
    panel.x = 300;
    panel.y = 200;
    panel.Draw_Scene(nullptr, 1);
    // Drawing packs the alpha into the top byte: 200 is 0xC8, placed over 3355443, which is
    // 0x333333.
    EXPECT_EQ(static_cast<unsigned>(panel.colour), 0xC8333333u);
    const Shot shot = shoot();
    const Rgb inside = shot.at(320, 200 + 10);
    // Blended over black, 0x33 is 51 and 51 * 200 / 255 gives 40; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(inside.r, 0x33 * 200 / 255, 1);
    EXPECT_EQ(inside.r, inside.g);
    EXPECT_EQ(inside.g, inside.b);
    EXPECT_EQ(shot.at(350, 200 + 10), kBlack);
    EXPECT_EQ(shot.at(320, 200 + 30), kBlack);

    // No COLOR key: black.
    OBJET plain(0, 0, "2");
    plain.load_RC(rc_file("THIS WIDTH=50;HEIGHT=30;ALPHA=255;").c_str());
    EXPECT_EQ(plain.colour, 0);
}

TEST(PanelDraw, ReducedViewDrawsTheHalfSizeBackgroundOnly)
{
    start_2d();
    OBJET panel(0, 0, "1");
    panel.load_RC(rc_file("SPRITE IMAGE_FOND TEST_BACK_FOND 0 0 0 0 0 0 1.0 0 255\n"
                          "SPRITE DOT TEST_DOT 0 30 15 0 0 0 1.0 0 255\n").c_str());
    panel.x = 100;
    panel.y = 100;
    // No Draw_Scene call follows, so the toggle itself has to draw the frame that is checked
    // below.
    panel.toggle_view_mode(2);
    EXPECT_EQ(panel.w, 20);
    EXPECT_EQ(panel.h, 10);
    const Shot shot = shoot();
    const int top = 100;
    EXPECT_EQ(shot.at(100, top), kRed);
    EXPECT_EQ(shot.at(119, top + 9), kRed);
    EXPECT_EQ(shot.at(121, top + 5), kBlack);
    EXPECT_EQ(shot.at(100, top + 11), kBlack);
    EXPECT_EQ(shot.at(131, top + 16), kBlack);  // the dot is not drawn
    SPRITE* background = panel.get_SPRITE_by_name("IMAGE_FOND");
    // The halving must be undone after the draw, or the background would shrink again at the next
    // one.
    EXPECT_EQ(background->zoom, 1.0f);
    EXPECT_EQ(background->x, 0);
}

TEST(PanelDraw, LabelTextStandsSixRowsBelowItsY)
{
    start_2d();
    // The path is relative, so the test has to run from a directory that holds Zeb_Engine.
    FONTS.Load_Fonts("Zeb_Engine/FONTS.TXT");
    OBJET panel(0, 0, "1");
    panel.load_RC(rc_file("LABEL CAPTION I_I 60 50 0 20 16776960").c_str());
    panel.x = 100;
    panel.y = 200;
    panel.Draw_Scene(nullptr, 1);
    const Shot shot = shoot();
    // Printed at (160, 762 - 250) from the bottom: its baseline is row 768 - 512 = 256 from the top.
    std::vector<int> rows, columns;
    for (int row = 0; row < kScreenH; row++)
        for (int x = 150; x < 260; x++)
            if (shot.at(x, row).r > 128) {
                rows.push_back(row);
                columns.push_back(x);
            }
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(*std::max_element(rows.begin(), rows.end()), 255, 1);
    EXPECT_NEAR(*std::min_element(columns.begin(), columns.end()), 160, 3);
    EXPECT_EQ(shot.at(*std::min_element(columns.begin(), columns.end()), 253).b, 0);  // yellow text
    // Two separate letters: the underscore is printed as a space, leaving a gap on the baseline.
    std::vector<bool> lit(kScreenW, false);
    for (int x : columns)
        lit[x] = true;
    int strokes = 0;
    // Counts the steps from a dark column to a lit one. A printed underscore would light the
    // columns between the letters and give 1 instead of 2.
    for (int x = 151; x < 260; x++)
        strokes += lit[x] && !lit[x - 1];
    EXPECT_EQ(strokes, 2);
}

TEST(PanelDraw, WireRunsBetweenTwoPanelsWithAPlugAtEachEnd)
{
    start_2d();
    picture("FICHE_PLUG", 8, 8, 255, 255, 0);
    OBJET a(100, 100, "1"), b(300, 100, "2");
    SPRITE* port_a = a.ajoute_en_entree(std::make_unique<SPRITE>("1_PORT", 0, 0, 0, 0, 0, 1.0f, 0, 255));
    SPRITE* port_b = b.ajoute_en_entree(std::make_unique<SPRITE>("2_PORT", 10, 20, 0, 0, 0, 1.0f, 0, 255));
    // The ports have no loaded picture to give them a size, and the wire's ends are placed from
    // it: 100 + 0 + 10 / 2 is 105, and 300 + 10 + 10 / 2 is 315.
    port_a->w = port_a->h = port_b->w = port_b->h = 10;
    LINK wire(&a, &b, port_a, port_b, 0xFFFFFF);
    EXPECT_EQ(wire.corde.x1, 105);
    EXPECT_EQ(wire.corde.y1, 105);
    EXPECT_EQ(wire.corde.x2, 315);
    EXPECT_EQ(wire.corde.y2, 125);
    wire.blit(nullptr);
    const Shot shot = shoot();
    EXPECT_EQ(shot.at(105, 105), kYellow);
    EXPECT_EQ(shot.at(315, 125), kYellow);
    EXPECT_EQ(shot.at(105, 105 + 5), kBlack);
    // The cable sags between them: lit in the middle column, far below both ends.
    bool sagging = false;
    // Column 210 is halfway between 105 and 315, and row 160 is already 35 rows below the lower
    // end at 125.
    for (int row = 160; row < 200; row++)
        sagging |= shot.at(210, row).g > 100;
    EXPECT_TRUE(sagging);

    LINK loose(&a, nullptr, port_a, nullptr, 0);
    // With no second panel the free end hangs 40 pixels right of and below the first: 105 + 40 is
    // 145.
    EXPECT_EQ(loose.corde.x2, 145);
    EXPECT_EQ(loose.corde.y2, 145);
}

TEST(PanelDraw, PlugsToggleBetweenTheirTwoPictures)
{
    OBJET a(100, 200, "1");
    SPRITE port("1_PORT", 5, 5, 0, 0, 0, 1.0f, 0, 255);
    port.w = port.h = 10;
    LINK wire(&a, nullptr, &port, nullptr, 0);
    EXPECT_EQ(wire.corde.x1, 110);
    EXPECT_EQ(wire.corde.y2, 250);
    // With both flags 0 the picture flips, and a single flag forces its own picture whatever was
    // there before. With both set, unplug wins.
    const struct {
        int plug, unplug;
        const char* picture;
    } steps[] = {{0, 0, "FICHE_UNPLUG"}, {0, 0, "FICHE_PLUG"}, {1, 0, "FICHE_PLUG"}, {0, 1, "FICHE_UNPLUG"},
                 {1, 1, "FICHE_UNPLUG"}, {1, 0, "FICHE_PLUG"}};
    for (const auto& s : steps) {
        wire.sprite_fiche_source_toggle(s.plug, s.unplug);
        EXPECT_EQ(std::string(wire.fiche_source.sprite_NAME), s.picture);
        EXPECT_EQ(std::string(wire.fiche_source.MASK_NAME), std::string(s.picture) + "_MASK");
    }
    // The source's toggles must leave the other end alone; it still has the picture a new wire
    // starts with.
    EXPECT_EQ(std::string(wire.fiche_cible.sprite_NAME), "FICHE_PLUG");
    wire.sprite_fiche_cible_toggle(0, 0);
    EXPECT_EQ(std::string(wire.fiche_cible.sprite_NAME), "FICHE_UNPLUG");
}
