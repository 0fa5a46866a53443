/*
 * Draws text in OpenGL from one texture per font and size. init renders the characters with
 * FreeType, packs them into a grid and records each one's place and advance; print then turns a
 * string into textured quads using those records. A texture of 0 marks a font that is not
 * prepared, which print and clean leave alone. The matrix helpers work as a pair around the
 * drawing and must stay balanced.
 */
#include "gfx/freetype.h"

#include FT_GLYPH_H
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "patchfile/file_io.h"

namespace freetype {

namespace {

constexpr int kTextSize = 16384;
// Lines are spaced by the size divided by this.
constexpr float kLineRatio = 0.63f;
constexpr int kDpi = 96;

} // namespace

// Gives the smallest power of two not below a: 320 becomes 512, and 1 or less gives 1.
int next_p2(int a)
{
    int p = 1;
    while (p < a)
        p <<= 1;
    return p;
}

namespace {

// Characters are laid in a grid of this many columns, each cell one texel wider and taller than the largest
// picture, so that linear filtering never reaches a neighbour.
constexpr int kAtlasColumns = 16;

// Owns one FreeType glyph. Copying is barred because two owners would release the same glyph
// twice.
struct rendered_glyph {
    FT_Glyph glyph = nullptr;
    rendered_glyph() = default;
    rendered_glyph(const rendered_glyph&) = delete;
    rendered_glyph& operator=(const rendered_glyph&) = delete;
    ~rendered_glyph()
    {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
    // The cast holds only once render has converted the glyph to a bitmap.
    FT_BitmapGlyph bitmap() const { return reinterpret_cast<FT_BitmapGlyph>(glyph); }
};

void render(FT_Face face, int code, rendered_glyph& out)
{
    // A character the font lacks maps to index 0, the font's missing-glyph picture, so it still
    // gets an entry.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(code)), FT_LOAD_DEFAULT))
        throw std::runtime_error("FT_Load_Glyph failed");
    if (FT_Get_Glyph(face->glyph, &out.glyph))
        throw std::runtime_error("FT_Get_Glyph failed");
    // The last argument makes FreeType destroy the outline glyph as the bitmap replaces it, so out
    // still owns a single glyph.
    FT_Glyph_To_Bitmap(&out.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
}

} // namespace

void font_data::init(const char* path, unsigned int size)
{
    pixel_height = static_cast<float>(size);
    FT_Library library;
    if (FT_Init_FreeType(&library))
        throw std::runtime_error("FT_Init_FreeType failed");
    FT_Face face;
    // Only a regular file: a pipe would block the opening for ever.
    if (!open_regular(path, "rb") || FT_New_Face(library, path, 0, &face)) {
        FT_Done_FreeType(library);
        throw std::runtime_error("FT_New_Face failed (there is probably a problem with your font file)");
    }
    // Sizes are in 1/64 point, hence the 64. At 96 dpi a size of 18 comes to 18 * 96 / 72 = 24
    // pixels per em.
    FT_Set_Char_Size(face, size * 64, size * 64, kDpi, kDpi);
    std::vector<rendered_glyph> rendered(kGlyphCount);
    int cell_w = 1, cell_h = 1;
    try {
        for (int c = 0; c < kGlyphCount; c++) {
            render(face, c, rendered[static_cast<size_t>(c)]);
            // The face's slot holds this character only until the next load, so the advance is
            // taken now. It counts 1/64 pixels: 704 >> 6 is 11.
            advance[c] = static_cast<unsigned char>(face->glyph->advance.x >> 6);
            const FT_Bitmap& b = rendered[static_cast<size_t>(c)].bitmap()->bitmap;
            cell_w = std::max(cell_w, static_cast<int>(b.width) + 1);
            cell_h = std::max(cell_h, static_cast<int>(b.rows) + 1);
        }
    } catch (...) {
        // Glyphs belong to the library, so they have to go before it is closed; the success path
        // below keeps the same order.
        rendered.clear();
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw;
    }

    // Luminance and alpha both carry the grey level; the space between pictures stays transparent.
    const int w = next_p2(kAtlasColumns * cell_w), h = next_p2(kGlyphCount / kAtlasColumns * cell_h);
    std::vector<GLubyte> texels(static_cast<size_t>(2 * w * h), 0);
    for (int c = 0; c < kGlyphCount; c++) {
        const FT_BitmapGlyph g = rendered[static_cast<size_t>(c)].bitmap();
        const FT_Bitmap& b = g->bitmap;
        const int width = static_cast<int>(b.width), rows = static_cast<int>(b.rows);
        // With 16 columns, character 65 lands in column 1, row 4.
        const int x0 = c % kAtlasColumns * cell_w, y0 = c / kAtlasColumns * cell_h;
        for (int j = 0; j < rows; j++) {
            for (int i = 0; i < width; i++) {
                const size_t at = static_cast<size_t>(2 * (x0 + i + (y0 + j) * w));
                // Rows are stepped by pitch, not width, since FreeType may pad them.
                texels[at] = texels[at + 1] = b.buffer[j * b.pitch + i];
            }
        }
        const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
        // top is measured from the baseline up to the first row, so top - rows is the lower edge:
        // a top of 8 with 11 rows gives -3, a descender.
        glyphs[c] = {static_cast<float>(g->left),       static_cast<float>(g->top - rows),
                     static_cast<float>(width),         static_cast<float>(rows),
                     static_cast<float>(x0) / fw,         static_cast<float>(y0) / fh,
                     static_cast<float>(x0 + width) / fw, static_cast<float>(y0 + rows) / fh};
    }
    rendered.clear();
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps; without them the texture would be incomplete
    // and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows of one texel are two bytes long: read them unpadded.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

int text_width(const font_data& font, const char* text)
{
    int width = 0;
    // Codes beyond the glyph table add nothing, matching print, which skips them.
    for (const char* c = text; *c; c++)
        if (static_cast<unsigned char>(*c) < kGlyphCount)
            width += font.advance[static_cast<unsigned char>(*c)];
    return width;
}

void font_data::clean()
{
    if (texture == 0)
        return;
    // The reset that follows sets texture back to 0, so a second clean does nothing.
    glDeleteTextures(1, &texture);
    *this = font_data{};
}

void pushScreenCoordinateMatrix()
{
    // Saves the caller's matrix mode, which the pop below restores. The pushed projection stays in
    // place until pop_projection_matrix.
    glPushAttrib(GL_TRANSFORM_BIT);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(viewport[0], viewport[2], viewport[1], viewport[3]);
    glPopAttrib();
}

void pop_projection_matrix()
{
    glPushAttrib(GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

// One texture for the whole text and one batch of quads a line: a texture bound per character costs the
// software renderer a change of state each, and its memory grew with them.
void print(const font_data& font, float x, float y, const char* format, ...)
{
    if (font.texture == 0)
        return;
    pushScreenCoordinateMatrix();
    const float line_height = font.pixel_height / kLineRatio;
    char text[kTextSize] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        // Longer text is cut to kTextSize - 1 characters and still terminated.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // With an identity model view, x and y are read directly in the projection set above.
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, font.texture);
    glBegin(GL_QUADS);
    float pen = x, baseline = y;
    for (const char* c = text; *c; c++) {
        const auto code = static_cast<unsigned char>(*c);
        if (code == '\n') {
            pen = x;
            // y grows upwards, so the next line lies lower. At a pixel_height of 18 the step is 18
            // / 0.63, about 28.6.
            baseline -= line_height;
            continue;
        }
        if (code >= kGlyphCount)
            continue;
        const glyph_place& g = font.glyphs[code];
        const float left = pen + g.left, bottom = baseline + g.bottom;
        // The picture's first row is its top.
        glTexCoord2f(g.s0, g.t1);
        glVertex2f(left, bottom);
        glTexCoord2f(g.s1, g.t1);
        glVertex2f(left + g.width, bottom);
        glTexCoord2f(g.s1, g.t0);
        glVertex2f(left + g.width, bottom + g.height);
        glTexCoord2f(g.s0, g.t0);
        glVertex2f(left, bottom + g.height);
        // The pen moves by the advance, not the picture's width, so a space with an empty picture
        // still takes up room.
        pen += font.advance[code];
    }
    glEnd();
    // This pop must precede glPopAttrib, while the model view is still the selected stack.
    glPopMatrix();
    glPopAttrib();
    pop_projection_matrix();
}

} // namespace freetype
