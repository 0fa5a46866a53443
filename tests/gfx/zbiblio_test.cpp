/*
 * Checks the picture library: reading packs, cutting sheets into tiles, keeping slots stable and
 * reporting failures. A test writes a small text pack into a scratch folder, builds a ZBIBLIO from
 * it, and compares the names, pictures and printed messages with the expected ones. Pictures
 * outlive the library object, so tests that load packs call release before dropping it. Failures
 * that would end the program are turned into exceptions through the fatal hook, which has to be
 * set before loading and removed afterwards.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "gfx/font_engine.h"
#include "gfx/zbiblio.h"

namespace {

namespace fs = std::filesystem;

// A folder with a 4x4 picture and a 3x2 sheet of 4x4 tiles (1-pixel gaps), tiles numbered in red.
struct Pictures {
    // The sheet measures 3 * 4 + 2 = 14 by 2 * 4 + 1 = 9. Tile k starts at (k % 3 * 5, k / 3 * 5)
    // with red 10 * (k + 1): tile 4 is at (5, 5) with red 50, so a tile cut from the wrong place
    // shows by its colour.
    Pictures() : dir(fs::temp_directory_path() / ("zbiblio_" + std::to_string(getpid())))
    {
        fs::create_directories(dir);
        SDL_Surface* plug = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 24, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_SaveBMP(plug, (dir / "plug.bmp").c_str());
        SDL_FreeSurface(plug);
        SDL_Surface* sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, 14, 9, 24, 0xFF0000, 0xFF00, 0xFF, 0);
        for (int k = 0; k < 6; k++) {
            SDL_Rect tile = {static_cast<Sint16>(k % 3 * 5), static_cast<Sint16>(k / 3 * 5), 4, 4};
            SDL_FillRect(sheet, &tile, SDL_MapRGB(sheet->format, static_cast<Uint8>(10 * (k + 1)), 0, 0));
        }
        SDL_SaveBMP(sheet, (dir / "sheet.bmp").c_str());
        SDL_FreeSurface(sheet);
    }
    ~Pictures() { fs::remove_all(dir); }

    // Calls with the default file name overwrite each other, so packs needed at the same time take
    // different names. The temporary stream closes at the end of its statement, which puts the
    // text in the file before the path is returned.
    std::string pack(const std::string& words, const std::string& file = "pack.zim")
    {
        const fs::path p = dir / file;
        std::ofstream(p) << words;
        return p.string();
    }

    fs::path dir;
};

std::vector<std::string> names(const ZBIBLIO& b)
{
    return std::vector<std::string>(b.names, b.names + b.count);
}

// The library keeps its pictures for the whole process; a test's own library gives them back.
void release(ZBIBLIO& b)
{
    // Several slots may hold the same surface. Later copies are set to null before the outer loop
    // reaches them, and SDL_FreeSurface ignores null, so a shared surface is freed once.
    for (int i = 0; i < b.count; i++) {
        SDL_FreeSurface(b.surfaces[i]);
        for (int j = i + 1; j < b.count; j++)
            if (b.surfaces[j] == b.surfaces[i])
                b.surfaces[j] = nullptr;
    }
    b.count = 0;
}

// Thrown by the fatal hook to carry the exit status back to the test, so that one run can go
// through several fatal cases.
struct Fatal : std::runtime_error {
    explicit Fatal(int s) : std::runtime_error("fatal"), status(s) {}
    int status;
};

} // namespace

TEST(Zbiblio, ReadsImagePacks)
{
    Pictures pics;
    const std::string plug = (pics.dir / "plug.bmp").string(), sheet = (pics.dir / "sheet.bmp").string();
    // SHEET takes tile width, height, rows, columns and two gaps. END stops the reading, and so
    // does a path starting with #, which is why C is not taken either; a pack without END simply
    // runs to its last word. Zero rows add nothing. A sheet that cannot be opened is skipped and P
    // is still read, whereas an unreadable SIMPLEPART is fatal.
    const struct {
        std::string words;
        std::vector<std::string> names;
    } cases[] = {
        {"ZIM 1\nPLUG " + plug + " SIMPLEPART\nKNOB " + sheet + " SHEET 4 4 2 3 1 1\nEND\n",
         {"PLUG", "KNOB_0", "KNOB_1", "KNOB_2", "KNOB_3", "KNOB_4", "KNOB_5"}},
        {"ZIM 1 END PLUG " + plug + " SIMPLEPART", {}},
        {"ZIM 1 A " + plug + " SIMPLEPART B #" + plug + " SIMPLEPART C " + plug + " SIMPLEPART END", {"A"}},
        {"ZIM 1 ROW " + sheet + " SHEET 4 4 1 3 1 1 NONE " + sheet + " SHEET 4 4 0 3 1 1", {"ROW_0", "ROW_1", "ROW_2"}},
        {"ZIM 1 GONE /nonexistent/sheet.bmp SHEET 4 4 1 1 0 0 P " + plug + " SIMPLEPART", {"P"}},
    };
    for (const auto& c : cases) {
        ZBIBLIO library(pics.pack(c.words).c_str());
        EXPECT_EQ(names(library), c.names) << c.words;
        // A second reading finds every name present and adds nothing.
        library.load_ZIM(pics.pack(c.words).c_str());
        EXPECT_EQ(names(library), c.names) << c.words;
        release(library);
    }
    ZBIBLIO library(pics.pack(cases[0].words).c_str());
    // Tile k is cut from column k % 3, row k / 3 of the sheet.
    for (int k = 0; k < 6; k++) {
        SDL_Surface* tile = library.get_image(("KNOB_" + std::to_string(k)).c_str());
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->w, 4);
        Uint8 r, g, b;
        // The mask keeps the three colour bytes and drops the fourth byte of the 32-bit read.
        SDL_GetRGB(*static_cast<Uint32*>(tile->pixels) & 0xFFFFFF, tile->format, &r, &g, &b);
        EXPECT_EQ(r, 10 * (k + 1));
    }
    release(library);
}

TEST(Zbiblio, SheetNumbersAreCheckedBeforeAnyTileIsCut)
{
    Pictures pics;
    const std::string sheet = (pics.dir / "sheet.bmp").string();
    const std::string long_name(79, 'L');
    // Zero rows or columns add nothing and print nothing, while a negative count or a tile side of
    // zero or less rejects the whole sheet with a message. Otherwise tiles are judged one by one:
    // with a gap of -9, tile 1 would start at 4 - 9 = -5, so only tile 0 remains. The gap of
    // 2147483647 puts the next tile past the range of int, so positions need wider arithmetic.
    const struct {
        std::string words; // after "NAME <sheet> SHEET"
        std::vector<std::string> names;
        std::string message;
    } cases[] = {
        {"4 4 0 3 1 1", {}, ""},
        {"4 4 1 0 1 1", {}, ""},
        {"-4 4 1 3 1 1", {}, "Planche [" + sheet + "]: tuiles -4x4, 1 rangees de 3: ignoree\n"},
        {"4 0 1 3 1 1", {}, "Planche [" + sheet + "]: tuiles 4x0, 1 rangees de 3: ignoree\n"},
        {"4 4 -1 3 1 1", {}, "Planche [" + sheet + "]: tuiles 4x4, -1 rangees de 3: ignoree\n"},
        {"2147483647 4 1 2 0 0", {}, "Planche [" + sheet + "]: 2 tuiles hors de la planche ignorees\n"},
        {"4 4 2 3 2147483647 2147483647", {"NAME_0"}, "Planche [" + sheet + "]: 5 tuiles hors de la planche ignorees\n"},
        {"4 4 1 3 100 0", {"NAME_0"}, "Planche [" + sheet + "]: 2 tuiles hors de la planche ignorees\n"},
        {"4 4 1 3 -9 0", {"NAME_0"}, "Planche [" + sheet + "]: 2 tuiles hors de la planche ignorees\n"},
        {"4 4 100000 100000 1 1",
         {"NAME_0", "NAME_1", "NAME_2", "NAME_100000", "NAME_100001", "NAME_100002"},
         "Planche [" + sheet + "]: 9999999994 tuiles hors de la planche ignorees\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        ZBIBLIO library(pics.pack("ZIM 1 NAME " + sheet + " SHEET " + c.words + " END").c_str());
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.words;
        // Skipped tiles still use up their numbers: with 100000 declared columns, the second row
        // starts at NAME_100000. The skipped count, 100000 * 100000 - 6 = 9999999994, is beyond 32
        // bits.
        EXPECT_EQ(names(library), c.names) << c.words;
        release(library);
    }

    // Tiles that all lie on the first one: the library fills up, one message, the rest is skipped.
    testing::internal::CaptureStdout();
    // A gap of -4 cancels the tile side of 4, so each step is 0 and no tile falls outside. SAME_0
    // to SAME_399 fill the library. The 79-character name becomes 81 with _0 added, and it is
    // reported as too long although the library is already full.
    ZBIBLIO full(pics.pack("ZIM 1 SAME " + sheet + " SHEET 4 4 100000 100000 -4 -4 " + long_name + " " + sheet +
                           " SHEET 4 4 100000 100000 -4 -4 END")
                     .c_str());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Bibliotheque pleine: reste de la planche [" + sheet + "] ignore a partir de [SAME_400]\n"
              "Planche [" + sheet + "]: nom [" + long_name + "_0] trop long, reste de la planche ignore\n");
    EXPECT_EQ(full.count, kBiblioSlots);
    EXPECT_EQ(full.get_index_image("SAME_399"), 399);
    release(full);
}

TEST(Zbiblio, AddingKeepsSlotsAndRefusesPastFourHundred)
{
    ZBIBLIO library;
    // Creating a surface takes no slot: A still gets index 0 afterwards.
    SDL_Surface* first = library.create_empty_surface(2, 2, "unused");
    SDL_Surface* second = library.create_empty_surface(2, 2, "unused");
    EXPECT_EQ(library.load_image_and_store_it(first, "A"), 1);
    EXPECT_EQ(library.load_image_and_store_it(static_cast<SDL_Surface*>(nullptr), "B"), 0);
    // The result 1 means only that the name is present: the surface already stored under it stays,
    // and second is not taken over. add_image below does replace it, in the same slot.
    EXPECT_EQ(library.load_image_and_store_it(second, "A"), 1);
    EXPECT_EQ(library.get_image("A"), first);
    EXPECT_EQ(library.add_image("A", second, 2, 2), 1);
    EXPECT_EQ(library.get_index_image("A"), 0);
    EXPECT_EQ(library.get_image("A"), second);
    EXPECT_EQ(library.get_index_image("absent"), -1);
    EXPECT_EQ(library.get_image("absent"), nullptr);
    // A file that cannot be loaded gives 0 here and does not end the program, unlike the same
    // failure inside a pack.
    EXPECT_EQ(library.load_image_and_store_it("/nonexistent.png", "C"), 0);
    // With A in slot 0, P1 to P399 fill the remaining places, so the number in a name equals its
    // index.
    for (int i = 1; i < kBiblioSlots; i++)
        EXPECT_EQ(library.add_image(("P" + std::to_string(i)).c_str(), first, 2, 2), 1);
    EXPECT_EQ(library.add_image("ONE_TOO_MANY", first, 2, 2), 0);
    EXPECT_EQ(library.count, kBiblioSlots);
    // Removing keeps every slot number, so no picture takes over another's texture.
    EXPECT_EQ(library.remove_image("P5"), 1);
    // The slot stays counted but its name can no longer be found, so a second removal gives -1.
    EXPECT_EQ(library.remove_image("P5"), -1);
    EXPECT_EQ(library.get_index_image("P6"), 6);
    EXPECT_EQ(library.count, kBiblioSlots);
    SDL_FreeSurface(first);
    SDL_FreeSurface(second);
}

TEST(Zbiblio, UnreadablePackPictureOrFontListEndsTheProgram)
{
    Pictures pics;
    // The hook must not return normally; throwing leaves the loader and brings control back to the
    // catch below.
    set_fatal_hook([](int status) { throw Fatal(status); });
    const std::string missing = (pics.dir / "missing.zim").string();
    // A name its slot could hold only cut short, and so never find again, is refused.
    const std::string plug = (pics.dir / "plug.bmp").string();
    // This is exactly one character more than a slot can hold together with its terminator.
    const std::string too_long(kNameSize, 'L');
    // The lambdas capture nothing, which lets them convert to the plain function pointer in the
    // table.
    const auto pack = [](const char* path) { ZBIBLIO library(path); };
    const auto font_list = [](const char* path) { FONT_ENGINE fonts(path); };
    const struct {
        void (*load)(const char*);
        std::string pack, message;
    } cases[] = {{pack, missing, "Impossible d'ouvrir [" + missing + "]\n"},
                 {pack, pics.pack("ZIM 1 BAD /nonexistent.png SIMPLEPART END"),
                  "Erreur au de chargement simplepart [/nonexistent.png]\n"},
                 {pack, pics.pack("ZIM 1 " + too_long + " " + plug + " SIMPLEPART END", "long_name.zim"),
                  "Nom trop long: [" + too_long + "] non ajoute\nErreur au de chargement simplepart [" + plug + "]\n"},
                 {font_list, missing, "Impossible d'ouvrir [" + missing + "]\n"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        try {
            // Returning from here means that the fatal path was not taken, so the next line
            // records a failure.
            c.load(c.pack.c_str());
            ADD_FAILURE() << c.pack;
        } catch (const Fatal& f) {
            EXPECT_EQ(f.status, -1) << c.pack;
        }
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // The hook serves the whole process; left in place, it would throw Fatal into later tests.
    set_fatal_hook(nullptr);
}
