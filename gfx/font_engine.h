// Graphics toolkit: the table of fonts, each prepared in every size from 6 to 23 pixels.
#pragma once

#include <string>

#include "gfx/freetype.h"

constexpr int kMaxFonts = 10;
constexpr int kFontSizes = 24;
constexpr int kSmallestSize = 6;

class FONT_ENGINE {
public:
    FONT_ENGINE() = default;
    explicit FONT_ENGINE(const char* path);
    ~FONT_ENGINE();
    FONT_ENGINE(const FONT_ENGINE&) = delete;
    FONT_ENGINE& operator=(const FONT_ENGINE&) = delete;

    void Load_Fonts(const char* path);
    void load_TTF(const char* path);
    // An empty entry for a font number or size outside the table.
    const freetype::font_data& get_Font(int font, int size) const;
    void Clean_Fonts();

    std::string font_names[kMaxFonts];
    freetype::font_data font_table[kMaxFonts][kFontSizes];
    int font_count = 0;
};

// Built before main runs, released after it ends.
extern FONT_ENGINE FONTS;
