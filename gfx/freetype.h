// Graphics toolkit: TrueType text through OpenGL, one texture and one display list per character.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace freetype {

constexpr int kGlyphCount = 128;

// A font prepared in one size; all zero until init. Copied by value: clean() releases it once.
struct font_data {
    float pixel_height = 0;
    unsigned int* glyph_textures = nullptr;
    unsigned int first_list = 0;
    unsigned char advance[kGlyphCount] = {};  // pixels each character moves the pen

    // Throws std::runtime_error when the file cannot be read as a font.
    void init(const char* path, unsigned int size);
    void clean();
};

int next_p2(int a);
// The pixels a line of text spans in this font; 0 for a font not loaded.
int text_width(const font_data& font, const char* text);
void make_dlist(FT_Face face, char c, unsigned int first_list, unsigned int* textures);
// Prints from (x, y) in pixels from the bottom-left of the viewport; each '\n' starts a line below.
void print(const font_data& font, float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
void pushScreenCoordinateMatrix();
void pop_projection_matrix();

} // namespace freetype
