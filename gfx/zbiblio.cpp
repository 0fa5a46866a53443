#include "gfx/zbiblio.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL_image.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/fatal.h"
#include "patchfile/file_io.h"

namespace {

constexpr int kWordSize = 800;

// Reads one whitespace-separated word; false at the end of the file.
bool read_word(FILE* f, char (&word)[kWordSize])
{
    return std::fscanf(f, "%799s", word) == 1;
}

// A picture file, read only when it is a regular file: a pipe would block the loading for ever.
SDL_Surface* load_picture(const char* path)
{
    File file = open_regular(path, "rb");
    SDL_RWops* source = file ? SDL_RWFromFP(file.get(), 1) : nullptr;
    if (!source)
        return nullptr;
    file.release(); // the source closes it
    return IMG_Load_RW(source, 1);
}

// The tiles of one line of a sheet (a row or a column) that lie wholly inside it: from the first,
// every step pixels, each size pixels long, within extent pixels. Computed without overflow.
long long tiles_inside(long long wanted, long long size, long long step, long long extent)
{
    if (wanted <= 0 || size > extent)
        return 0;
    if (step <= 0) // the second tile would start at or before the first
        return step == 0 ? wanted : 1;
    return std::min(wanted, (extent - size) / step + 1);
}

// Textures are made from 24-bit rows in blue, green, red order; other pictures are converted first.
SDL_Surface* as_bgr24(SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    if (f->BytesPerPixel == 3 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF)
        return s;
    SDL_Surface* copy = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    if (copy)
        SDL_BlitSurface(s, nullptr, copy, nullptr);
    return copy;
}

// Without an OpenGL window there is no context to hold textures.
bool has_gl_window()
{
    const SDL_Surface* video = SDL_GetVideoSurface();
    return video && (video->flags & SDL_OPENGL);
}

} // namespace

ZBIBLIO::ZBIBLIO() = default;

ZBIBLIO::ZBIBLIO(const char* pack) { load_ZIM(pack); }

int ZBIBLIO::get_index_image(const char* name) const
{
    const auto found = index.find(std::string_view(name));
    return found == index.end() ? -1 : found->second;
}

SDL_Surface* ZBIBLIO::get_image(const char* name) const
{
    const int i = get_index_image(name);
    return i < 0 ? nullptr : surfaces[i];
}

int ZBIBLIO::add_image(const char* name, SDL_Surface* s, int, int)
{
    int slot = get_index_image(name);
    if (slot < 0) {
        // Cut short to its slot, a name would never be found again, and every reading would add it anew.
        if (std::strlen(name) >= kNameSize) {
            std::printf("Nom trop long: [%s] non ajoute\n", name);
            return 0;
        }
        if (count == kBiblioSlots) {
            std::printf("Bibliotheque pleine: [%s] non ajoutee\n", name);
            return 0;
        }
        slot = count++;
        copy_name(names[slot], name);
        index[names[slot]] = slot;
    }
    surfaces[slot] = s;
    myGL_CreateTextureFrom(s, static_cast<unsigned>(slot), GL_NEAREST, GL_NEAREST, false);
    return 1;
}

int ZBIBLIO::load_image_and_store_it(const char* path, const char* name)
{
    if (get_index_image(name) >= 0)
        return count;
    SDL_Surface* s = load_picture(path);
    if (!s)
        return 0;
    if (!add_image(name, s, s->w, s->h)) {
        SDL_FreeSurface(s);
        return 0;
    }
    return count;
}

int ZBIBLIO::load_image_and_store_it(SDL_Surface* s, const char* name)
{
    if (get_index_image(name) >= 0)
        return count;
    if (!s || !add_image(name, s, s->w, s->h))
        return 0;
    return count;
}

int ZBIBLIO::refresh_GLimage(const char* name)
{
    const int i = get_index_image(name);
    if (i >= 0)
        myGL_CreateTextureFrom(surfaces[i], static_cast<unsigned>(i), GL_NEAREST, GL_NEAREST, false);
    return 1;
}

// The slot stays taken, so no other picture inherits its texture number.
int ZBIBLIO::remove_image(const char* name)
{
    const int i = get_index_image(name);
    if (i < 0)
        return -1;
    index.erase(names[i]);
    names[i][0] = '\0';
    return 1;
}

SDL_Surface* ZBIBLIO::create_empty_surface(int w, int h, const char*)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
}

void ZBIBLIO::myGL_CreateTextureFrom(SDL_Surface* s, unsigned int texture, float min_filter, float mag_filter, bool)
{
    if (!s || !has_gl_window())
        return;
    SDL_Surface* bgr = as_bgr24(s);
    if (!bgr)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<int>(mag_filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<int>(min_filter));
    // SDL pads 24-bit rows to four bytes, which is what OpenGL reads by default.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    SDL_LockSurface(bgr);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, bgr->w, bgr->h, GL_BGR, GL_UNSIGNED_BYTE, bgr->pixels);
    SDL_UnlockSurface(bgr);
    if (bgr != s)
        SDL_FreeSurface(bgr);
}

void ZBIBLIO::load_ZIM(const char* pack)
{
    const File file = open_regular(pack, "r");
    if (!file) {
        std::printf("Impossible d'ouvrir [%s]\n", pack);
        zsy_exit(-1);
    }
    FILE* f = file.get();
    char entry[kWordSize], path[kWordSize], kind[kWordSize];
    if (read_word(f, entry) && read_word(f, entry)) {
        while (read_word(f, entry) && std::strcmp(entry, "END") != 0) {
            if (!read_word(f, path) || path[0] == '#' || !read_word(f, kind))
                break;
            if (std::strcmp(kind, "SIMPLEPART") == 0) {
                if (load_image_and_store_it(path, entry) <= 0) {
                    std::printf("Erreur au de chargement simplepart [%s]\n", path);
                    zsy_exit(-1);
                }
            } else {
                load_sheet(entry, path, f);
            }
        }
    }
}

// Cuts a picture sheet into tiles named entry_0, entry_1, ... row by row. The numbers are checked
// before any arithmetic: only tiles wholly inside the sheet are made, and none once the library is full.
void ZBIBLIO::load_sheet(const char* entry, const char* path, FILE* pack)
{
    int tw = 0, th = 0, rows = 0, columns = 0, gx = 0, gy = 0;
    if (std::fscanf(pack, "%d %d %d %d %d %d", &tw, &th, &rows, &columns, &gx, &gy) != 6)
        return;
    if (tw <= 0 || th <= 0 || rows < 0 || columns < 0) {
        std::printf("Planche [%s]: tuiles %dx%d, %d rangees de %d: ignoree\n", path, tw, th, rows, columns);
        return;
    }
    if (rows == 0 || columns == 0)
        return;
    SDL_Surface* sheet = load_picture(path);
    if (!sheet)
        return;
    // Blit rectangles hold 16-bit origins: a larger sheet is cut within its first 32767 pixels.
    const long long width = std::min(sheet->w, static_cast<int>(INT16_MAX));
    const long long height = std::min(sheet->h, static_cast<int>(INT16_MAX));
    const long long step_x = static_cast<long long>(tw) + gx, step_y = static_cast<long long>(th) + gy;
    const long long rows_in = tiles_inside(rows, th, step_y, height);
    const long long columns_in = tiles_inside(columns, tw, step_x, width);
    const long long outside = static_cast<long long>(rows) * columns - rows_in * columns_in;
    if (outside > 0)
        std::printf("Planche [%s]: %lld tuiles hors de la planche ignorees\n", path, outside);
    for (long long r = 0; r < rows_in; r++) {
        for (long long c = 0; c < columns_in; c++) {
            char name[kNameSize];
            const long long k = r * columns + c;
            if (std::snprintf(name, sizeof name, "%s_%lld", entry, k) >= kNameSize) {
                std::printf("Planche [%s]: nom [%s_%lld] trop long, reste de la planche ignore\n", path, entry, k);
                SDL_FreeSurface(sheet);
                return;
            }
            if (get_index_image(name) >= 0)
                continue;
            if (count == kBiblioSlots) {
                std::printf("Bibliotheque pleine: reste de la planche [%s] ignore a partir de [%s]\n", path, name);
                SDL_FreeSurface(sheet);
                return;
            }
            cut_tile(sheet, static_cast<int>(c * step_x), static_cast<int>(r * step_y), tw, th, name);
        }
    }
    SDL_FreeSurface(sheet);
}

void ZBIBLIO::cut_tile(SDL_Surface* sheet, int x, int y, int w, int h, const char* name)
{
    SDL_Surface* tile = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    if (!tile)
        return;
    SDL_Rect from = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    SDL_BlitSurface(sheet, &from, tile, nullptr);
    if (load_image_and_store_it(tile, name) <= 0)
        SDL_FreeSurface(tile);
}
