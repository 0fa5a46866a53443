#include "gfx/freetype.h"

#include FT_GLYPH_H
#include <GL/gl.h>
#include <GL/glu.h>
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

int next_p2(int a)
{
    int p = 1;
    while (p < a)
        p <<= 1;
    return p;
}

void make_dlist(FT_Face face, char c, unsigned int first_list, unsigned int* textures)
{
    const auto code = static_cast<unsigned char>(c);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT))
        throw std::runtime_error("FT_Load_Glyph failed");
    FT_Glyph glyph;
    if (FT_Get_Glyph(face->glyph, &glyph))
        throw std::runtime_error("FT_Get_Glyph failed");
    FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
    const auto* bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmap_glyph->bitmap;
    const int width = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);

    // Luminance and alpha both carry the grey level; the padding up to powers of two stays transparent.
    const int w = next_p2(width), h = next_p2(rows);
    std::vector<GLubyte> texels(static_cast<size_t>(2 * w * h), 0);
    for (int j = 0; j < rows; j++) {
        for (int i = 0; i < width; i++) {
            const GLubyte grey = bitmap.buffer[j * bitmap.pitch + i];
            texels[2 * (i + j * w)] = grey;
            texels[2 * (i + j * w) + 1] = grey;
        }
    }
    glBindTexture(GL_TEXTURE_2D, textures[code]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows of one texel are two bytes long: read them unpadded.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    const float tx = static_cast<float>(width) / w, ty = static_cast<float>(rows) / h;
    glNewList(first_list + code, GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, textures[code]);
    glPushMatrix();
    glTranslatef(static_cast<float>(bitmap_glyph->left), 0, 0);
    glTranslatef(0, static_cast<float>(bitmap_glyph->top - rows), 0);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, static_cast<float>(rows));
    glTexCoord2f(0, ty);
    glVertex2f(0, 0);
    glTexCoord2f(tx, ty);
    glVertex2f(static_cast<float>(width), 0);
    glTexCoord2f(tx, 0);
    glVertex2f(static_cast<float>(width), static_cast<float>(rows));
    glEnd();
    glPopMatrix();
    glTranslatef(static_cast<float>(face->glyph->advance.x >> 6), 0, 0);
    glEndList();
    FT_Done_Glyph(glyph);
}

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
    FT_Set_Char_Size(face, size * 64, size * 64, kDpi, kDpi);
    glyph_textures = new unsigned int[kGlyphCount];
    first_list = glGenLists(kGlyphCount);
    glGenTextures(kGlyphCount, glyph_textures);
    try {
        for (int c = 0; c < kGlyphCount; c++) {
            make_dlist(face, static_cast<char>(c), first_list, glyph_textures);
            advance[c] = static_cast<unsigned char>(face->glyph->advance.x >> 6);
        }
    } catch (...) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        clean();
        throw;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

int text_width(const font_data& font, const char* text)
{
    int width = 0;
    for (const char* c = text; *c; c++)
        width += font.advance[static_cast<unsigned char>(*c) % kGlyphCount];
    return width;
}

void font_data::clean()
{
    if (!glyph_textures)
        return;
    glDeleteLists(first_list, kGlyphCount);
    glDeleteTextures(kGlyphCount, glyph_textures);
    delete[] glyph_textures;
    *this = font_data{};
}

void pushScreenCoordinateMatrix()
{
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

void print(const font_data& font, float x, float y, const char* format, ...)
{
    // An empty entry has no lists of its own; list numbers near 0 may belong to another font.
    if (font.first_list == 0)
        return;
    pushScreenCoordinateMatrix();
    const float line_height = font.pixel_height / kLineRatio;
    char text[kTextSize] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    glPushAttrib(GL_LIST_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glListBase(font.first_list);
    const char* line = text;
    for (int i = 0;; i++) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(x, y - static_cast<float>(i) * line_height, 0);
        glCallLists(static_cast<GLsizei>(length), GL_UNSIGNED_BYTE, line);
        glPopMatrix();
        if (!end)
            break;
        line = end + 1;
    }
    glPopAttrib();
    pop_projection_matrix();
}

} // namespace freetype
