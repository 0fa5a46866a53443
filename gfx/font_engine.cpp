/*
 * Fills a table of fonts from a list file, with one row per font and one prepared entry per size.
 * Load_Fonts reads pairs of words, a name and a font file, and load_TTF prepares the row at
 * font_count before raising the count. Clean_Fonts releases the counted rows.
 */
#include "gfx/font_engine.h"

#include <cstdio>

#include "engine/fatal.h"
#include "engine/trace.h"
#include "patchfile/file_io.h"

FONT_ENGINE FONTS;

namespace {

constexpr int kWordSize = 800;

// The width 799 leaves room for the terminator in kWordSize, so the two must change together.
bool read_word(FILE* f, char (&word)[kWordSize]) { return std::fscanf(f, "%799s", word) == 1; }

} // namespace

FONT_ENGINE::FONT_ENGINE(const char* path) { Load_Fonts(path); }

FONT_ENGINE::~FONT_ENGINE() { Clean_Fonts(); }

void FONT_ENGINE::Load_Fonts(const char* path)
{
    font_count = 0;
    const File list = open_regular(path, "r");
    if (!list) {
        std::printf("Impossible d'ouvrir [%s]\n", path);
        zsy_exit(-1);
    }
    FILE* f = list.get();
    char name[kWordSize], file[kWordSize];
    // The list's first two words are read and passed over; pairs start at the third.
    if (read_word(f, name) && read_word(f, name)) {
        while (read_word(f, name) && std::string(name) != "END") {
            if (!read_word(f, file) || file[0] == '#')
                break;
            if (font_count == kMaxFonts) {
                std::printf("Table des fontes pleine: reste de [%s] ignore a partir de [%s]\n", path, file);
                break;
            }
            // The name goes in first, as load_TTF moves font_count on.
            font_names[font_count] = name;
            load_TTF(file);
        }
    }
}

void FONT_ENGINE::load_TTF(const char* path)
{
    if (font_count == kMaxFonts) {
        std::printf("Table des fontes pleine: [%s] ignoree\n", path);
        return;
    }
    for (int size = kSmallestSize; size < kFontSizes; size++) {
        trace("()[%d][%s][%d]\n", font_count, path, size);
        font_table[font_count][size].init(path, static_cast<unsigned>(size));
    }
    font_count++;
}

const freetype::font_data& FONT_ENGINE::get_Font(int font, int size) const
{
    static const freetype::font_data empty;
    if (font < 0 || font >= kMaxFonts || size < 0 || size >= kFontSizes)
        return empty;
    return font_table[font][size];
}

void FONT_ENGINE::Clean_Fonts()
{
    for (int font = 0; font < font_count; font++) {
        for (int size = kSmallestSize; size < kFontSizes; size++) {
            trace("~()[%d][%d]\n", font_count, size);
            font_table[font][size].clean();
        }
    }
    // With the count at zero, the destructor finds nothing to release after an explicit call.
    font_count = 0;
}
