// Graphics toolkit: TrueType text through OpenGL, every character of a font in one texture.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace freetype {

constexpr int kGlyphCount = 128;

// Where a character's picture stands from the pen (pixels, y up) and where it lies in the font's texture.
struct glyph_place {
    float left = 0, bottom = 0, width = 0, height = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
};

// A font prepared in one size; all zero until init. Copied by value: clean() releases it once.
struct font_data {
    float pixel_height = 0;
    unsigned int texture = 0;
    glyph_place glyphs[kGlyphCount] = {};
    unsigned char advance[kGlyphCount] = {};  // pixels each character moves the pen

    // Throws std::runtime_error when the file cannot be read as a font.
    void init(const char* path, unsigned int size);
    void clean();
};

int next_p2(int a);
// The pixels a line of text spans in this font; 0 for a font not loaded. Characters past ASCII take no room.
int text_width(const font_data& font, const char* text);
// Prints from (x, y) in pixels from the bottom-left of the viewport; each '\n' starts a line below.
void print(const font_data& font, float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
void pushScreenCoordinateMatrix();
void pop_projection_matrix();

} // namespace freetype
