/*
 * Checks the scene objects, the software blitter, the pixel and line helpers, the folder listing
 * and the font registry against values worked out by hand. Sprite tests lower changed and dirty by
 * hand, alter a field, call evolue and then read the flags, because evolue is what compares the
 * sprite with the values it last took in. Drawing tests read single pixels back from small
 * surfaces that the test creates and frees itself. The listing test works in a scratch folder,
 * since it depends on the current directory.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/font_engine.h"
#include "gfx/zeb_lib.h"

namespace {

// The number is right-aligned in 20 columns and padded with spaces, not zeros: id 5 gives ITEM_,
// 19 spaces and 5, which is 25 characters.
std::string numbered(const char* prefix, std::uint32_t id)
{
    char text[kNameSize];
    std::snprintf(text, sizeof text, "%s%20lu", prefix, static_cast<unsigned long>(id));
    return text;
}

// No alpha mask is given, so the top byte means nothing to SDL, yet fill is written as a raw
// 32-bit value. Tests use this to plant a top byte such as 0xAA and see whether drawing keeps it.
// The caller frees the surface.
SDL_Surface* surface32(int w, int h, Uint32 fill)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(s, nullptr, fill);
    return s;
}

} // namespace

TEST(Scene, ObjectsAreNumberedAndNamed)
{
    ZEB_ENGINE a, b, c;
    // Only differences between ids are compared, because objects made by earlier tests in the same
    // process may already have used up some numbers.
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_EQ(c.id, a.id + 2);
    EXPECT_EQ(std::string(c.NAME), numbered("ITEM_", c.id));
    // A name given explicitly is stored without padding, so it has 6 characters and not the 25 of
    // a generated one.
    EXPECT_EQ(std::string(ZEB_ENGINE("ITEM_5").NAME).size(), 6u);
    EXPECT_EQ(std::string(numbered("ITEM_", 5)), "ITEM_" + std::string(19, ' ') + "5");
    a.set_NAME(std::string(100, 'n').c_str());
    EXPECT_EQ(std::string(a.NAME), std::string(79, 'n'));
    // Null brings back a generated name with the object's own id, but with another prefix than the
    // constructor's.
    a.set_NAME(nullptr);
    EXPECT_EQ(std::string(a.NAME), numbered("DEFAULT_ITEM_", a.id));
    EXPECT_EQ(std::string(a.ID_NAME), "");
    // BASE drops the name it is handed and generates one, while SPRITE below keeps its name and
    // also uses it for its picture.
    BASE base(1, 2, 3, "ignored");
    EXPECT_EQ(std::string(base.NAME), numbered("BASE_ITEM_", base.id));
    SPRITE sprite("KNOB_3", 10, 20, 0, 0, 0, 1.0f, 0, 0);
    EXPECT_EQ(std::string(sprite.NAME), "KNOB_3");
    EXPECT_EQ(std::string(sprite.sprite_NAME), "KNOB_3");
    EXPECT_EQ(sprite.changed, 1);
}

TEST(Scene, PointAndOverlapTests)
{
    // The far edges lie at 10 + 20 = 30 and that last pixel counts in full: x = 30.9 is inside, 31
    // is not. The near edge has no such slack, so 9.9 is already outside.
    const RECTANGLE r(10, 10, 0, 20, 20, 0, nullptr);
    const struct {
        float x, y;
        bool inside;
    } points[] = {{10, 10, true}, {30, 30, true}, {31, 30, false}, {30.9f, 20, true}, {9.9f, 20, false}};
    for (const auto& p : points)
        EXPECT_EQ(r == BASE(p.x, p.y, 0), p.inside) << p.x << "," << p.y;
    EXPECT_TRUE(r == RECTANGLE(30, 0, 0, 5, 10, 0, nullptr));  // shares a corner
    EXPECT_FALSE(r == RECTANGLE(31, 10, 0, 5, 5, 0, nullptr));
    // Two plain points match while they are less than two apart on x: 2.9 - 1 = 1.9 passes, 3 - 1
    // = 2 does not.
    EXPECT_TRUE(BASE(1, 1, 1) == BASE(2.9f, 0, 2));
    EXPECT_FALSE(BASE(1, 1, 1) == BASE(3, 1, 1));

    // A zoomed picture grows about its centre, and the point test follows it pixel by pixel.
    SPRITE s("S", 0, 0, 0, 0, 0, 2.0f, 0, 0);
    // Zoom 2 makes the 10-pixel picture 20 pixels wide about its centre at 5, so it spans from -5
    // up to, but not including, 15.
    s.w = s.h = 10;
    EXPECT_TRUE(s == BASE(-5, -5, 0));
    EXPECT_TRUE(s == BASE(14, 14, 0));
    EXPECT_FALSE(s == BASE(15, 5, 0));
    EXPECT_FALSE(s == BASE(5, -6, 0));

    // Cells are numbered like a numeric keypad, with 7, 8, 9 on the small-y side. x = 25 and y =
    // 75 fall on dividing lines and give 0, so a caller must expect points inside the square that
    // belong to no cell.
    const RECTANGLE square(0, 0, 0, 100, 100, 0, nullptr);
    const struct {
        int x, y, cell;
    } cells[] = {{10, 10, 7}, {50, 10, 8}, {90, 10, 9}, {10, 50, 4}, {50, 50, 5}, {90, 50, 6},
                 {10, 90, 1}, {50, 90, 2}, {90, 90, 3}, {25, 50, 0}, {50, 75, 0}};
    for (const auto& c : cells)
        EXPECT_EQ(square.get_postion_in_rectangle(c.x, c.y), c.cell) << c.x << "," << c.y;
}

TEST(Scene, SpriteRaisesRedrawFlagsOnChange)
{
    SPRITE s("NONE", 5, 6, 0, 0, 0, 1.0f, 0, 255);
    // This first call takes in the constructed values. The flags are lowered after it, so the next
    // call can show that an unchanged sprite raises nothing.
    s.evolue();
    s.changed = s.dirty = 0;
    s.evolue();
    EXPECT_EQ(s.changed + s.dirty, 0);
    SDL_Surface* own = surface32(7, 3, 0);
    const struct {
        const char* what;
        void (*change)(SPRITE&);
        bool raises;
    } cases[] = {
        {"angle", [](SPRITE& t) { t.angle = 45; }, true},
        {"touched", [](SPRITE& t) { t.touched = 1; }, true},
        {"alpha", [](SPRITE& t) { t.alpha = 100; }, true},
        {"x", [](SPRITE& t) { t.x = 7; }, true},
        {"y", [](SPRITE& t) { t.setxyz(t.x, 9, 0); }, true},
        {"zoom", [](SPRITE& t) { t.zoom = 3; }, false},
        {"key", [](SPRITE& t) { t.key = 0xFF00FF, t.is_key = 1; }, false},
        {"additive", [](SPRITE& t) { t.additive = 1, t.substractive = 1; }, false},
    };
    // One sprite goes through the whole table and keeps its earlier changes, so an entry that
    // should raise flags must differ from the value left before it.
    for (const auto& c : cases) {
        c.change(s);
        s.evolue();
        EXPECT_EQ(s.changed, c.raises) << c.what;
        EXPECT_EQ(s.dirty, c.raises) << c.what;
        s.changed = s.dirty = 0;
        // The second call must stay quiet, which shows that evolue has remembered the new value
        // and reports a change once.
        s.evolue();
        EXPECT_EQ(s.changed + s.dirty, 0) << c.what;
    }
    // Its own picture sets the size; renaming the picture drops it.
    s.surface = own;
    s.evolue();
    EXPECT_EQ(s.w, 7.0f);
    s.changed = s.dirty = 0;
    s.set_sprite_NAME("OTHER");
    EXPECT_EQ(s.changed + s.dirty, 2);
    s.changed = s.dirty = 0;
    // Writing into the array bypasses set_sprite_NAME, so evolue has to notice the new name by
    // itself.
    s.sprite_NAME[0] = 'X';
    s.evolue();
    EXPECT_EQ(s.surface, nullptr);
    EXPECT_EQ(s.changed + s.dirty, 2);
    // The sprite only let go of the pointer; the surface still belongs to the test.
    SDL_FreeSurface(own);
}

TEST(Scene, UltraBlitKeysAddsAndClips)
{
    const struct {
        bool additive, is_key;
        Uint32 source, target, expected;
    } cases[] = {
        {false, true, 0x102030, 0x01050607, 0x00302010},  // red and blue bytes exchange
        {true, true, 0xC86432, 0xAA644B64, 0xAAFFAF96},   // channels add, limited to 255
        {true, false, 0x102030, 0x00050607, 0x00050607},  // without a key nothing is written
        {true, true, 0xFF00FF, 0x00050607, 0x00050607},   // the key colour is skipped
    };
    for (const auto& c : cases) {
        SDL_Surface* src = surface32(4, 4, c.source);
        SDL_Surface* dst = surface32(6, 6, c.target);
        // Partly off every edge in turn; only the overlap is written.
        for (const auto& at : {std::pair{-2, -2}, std::pair{4, 4}, std::pair{1, 1}})
            ZEB_Ultra_Blit(dst, src, nullptr, at.first, at.second, c.additive, c.is_key, 0xFF00FF, 0, 128, true);
        // Pixel (3, 3) is reached only by the last placement, which covers 1 to 4; the others
        // cover 0 to 1 and 4 to 5. The sum is thus applied once: red 200 + 100 is held at 255,
        // green is 100 + 75 = 175, blue 50 + 100 = 150, and the target's 0xAA top byte stays.
        EXPECT_EQ(getpixel(dst, 3, 3), c.expected) << std::hex << c.source;
        // None of the three placements covers (5, 0), so it must keep the target colour.
        EXPECT_EQ(getpixel(dst, 5, 0), c.target) << std::hex << c.source;
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
}

TEST(Scene, UltraBlitHandlesSixThousandColumnsAtMost)
{
    // The source has 6100 columns and is shifted 200 to the left. Column 5999 lands on 5799, the
    // last one written; 5899 is where the final source column would have landed.
    SDL_Surface* src = surface32(kXoffsetColumns + 100, 1, 0x102030);
    SDL_Surface* dst = surface32(kXoffsetColumns, 1, 0x00050607);
    ZEB_Ultra_Blit(dst, src, nullptr, -200, 0, false, true, 0xFF00FF, 0, 128, true);
    // Source column i lands on column i - 200; columns from 6000 on are beyond the offset table.
    EXPECT_EQ(getpixel(dst, kXoffsetColumns - 201, 0), 0x00302010u);
    EXPECT_EQ(getpixel(dst, kXoffsetColumns - 200, 0), 0x00050607u);
    EXPECT_EQ(getpixel(dst, kXoffsetColumns - 101, 0), 0x00050607u);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

TEST(Scene, PixelFunctionsAndLines)
{
    SDL_Surface* s = surface32(8, 8, 0);
    ClearScreen(s, 1, 2, 3);
    EXPECT_EQ(getpixel(s, 7, 7), 0xFF010203u);
    putpixel(s, 2, 3, 0x10, 0x20, 0x30);
    EXPECT_EQ(getpixel(s, 2, 3), 0xFF102030u);  // top byte decremented
    putpixel(s, 3, 0, 0x123456u);               // row 0 is never written
    EXPECT_EQ(getpixel(s, 3, 0), 0xFF010203u);
    // Outside the surface a write is dropped and a read gives 0, so a 0 from getpixel does not
    // prove that the pixel exists.
    putpixel(s, 100, 100, 0x123456u);
    EXPECT_EQ(getpixel(s, 100, 100), 0u);
    ClearScreen(s, 0, 0, 0);
    // A null colour draws in white. The slope is 3/5, so from x = 1 the rows are 2, 2.6, 3.2, 3.8,
    // 4.4 and 5, rounded to 2, 3, 3, 4, 4, 5.
    draw_line(s, 6, 5, 1, 2, nullptr);
    std::vector<std::pair<int, int>> lit;
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            if (getpixel(s, x, y) == 0xFFFFFFu)
                lit.push_back({x, y});
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 3}, {4, 4}, {5, 4}, {6, 5}}));
    SDL_FreeSurface(s);
}

TEST(Scene, SpriteBlitsThroughSurfaces)
{
    SDL_Surface* target = surface32(16, 16, 0);
    SDL_Surface* background = surface32(16, 16, 0x0000FF);
    SDL_Surface* pic = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 2, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(pic, nullptr, 0x00FF00);
    SPRITE s("OWN", 3, 5, 0, 0, 0, 1.0f, 0, 0);
    s.surface = pic;
    // The 4x2 picture covers x 3 to 6 and y 5 to 6, which makes (7, 6) the first pixel past its
    // corner.
    s.blit_NORMAL(target);
    EXPECT_EQ(getpixel(target, 3, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(getpixel(target, 6, 6) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(getpixel(target, 7, 6) & 0xFFFFFF, 0u);
    EXPECT_EQ(s.w, 4.0f);
    // Turned a quarter, it stays centred on the unturned picture.
    SDL_FillRect(target, nullptr, 0);
    s.angle = 90;
    // Turned, the picture is 2x4 about the same centre and covers x 4 to 5 and y 4 to 7, so the
    // old corners stay empty.
    s.blit_NORMAL(target);
    EXPECT_EQ(getpixel(target, 5, 6) & 0xFFFFFF, 0x00FF00u);
    for (const auto& corner : {std::pair{3, 5}, std::pair{6, 5}})
        EXPECT_EQ(getpixel(target, corner.first, corner.second) & 0xFFFFFF, 0u);
    s.evolue();
    s.dirty = 1;
    // (5, 7) belongs to the turned picture but not to the unturned area, so it keeps its green.
    s.clear(target, background);
    // The area last drawn unturned comes back from the background.
    EXPECT_EQ(getpixel(target, 3, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(getpixel(target, 5, 7) & 0xFFFFFF, 0x00FF00u);
    for (SDL_Surface* f : {target, background, pic})
        SDL_FreeSurface(f);
}

TEST(Scene, FileListTakesUpperCaseThenLowerCaseNewestFirst)
{
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    const fs::path work = fs::temp_directory_path() / ("filelist_" + std::to_string(getpid()));
    fs::create_directories(work / "Sounds");
    for (const char* name : {"B.wav", "A.WAV", "notes.txt", "Cwav", "D.WAV.bak"})
        std::ofstream(work / "Sounds" / name) << "x";
    // The folder is looked up relative to the current directory, so the test moves there and must
    // move back before the scratch folder is removed.
    fs::current_path(work);
    // Upper-case matches are found first (A.WAV, D.WAV.bak), then lower-case ones (B.wav, Cwav),
    // and the returned list is that sequence reversed. The extension need not end the name, hence
    // D.WAV.bak.
    std::vector<char*> list = get_file_list("Sounds", "wav");
    // The names are copied first because the caller owns the returned strings and releases them
    // with delete[].
    std::vector<std::string> names(list.begin(), list.end());
    for (char* n : list)
        delete[] n;
    // The dot before the extension stands for any character, so Cwav is taken too.
    EXPECT_EQ(names, (std::vector<std::string>{"Cwav", "B.wav", "D.WAV.bak", "A.WAV"}));
    std::ifstream listing1("Sounds/LISTING1");
    std::string first;
    listing1 >> first;
    EXPECT_EQ(first, "./A.WAV");
    EXPECT_TRUE(get_file_list("Nowhere", "wav").empty());
    fs::current_path(home);
    fs::remove_all(work);
}

TEST(Fonts, PowersOfTwoAndEmptyEntries)
{
    // The result is the smallest power of two not below the argument, with 1 as the floor for zero
    // and negative values.
    const struct {
        int a, p2;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {5, 8}, {16, 16}, {17, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(freetype::next_p2(c.a), c.p2) << c.a;
    // A registry of its own: other tests of this program may have loaded the shared one.
    const FONT_ENGINE fonts;
    for (const auto& fs : {std::pair{0, 12}, std::pair{9, 23}, std::pair{10, 12}, std::pair{-1, 6}, std::pair{0, 24}}) {
        // Even index -1 yields a usable reference; zero height and texture are how a caller
        // recognises a font that is not loaded.
        const freetype::font_data& f = fonts.get_Font(fs.first, fs.second);
        EXPECT_EQ(f.pixel_height, 0.0f);
        EXPECT_EQ(f.texture, 0u);
    }
    EXPECT_EQ(fonts.font_count, 0);
}
