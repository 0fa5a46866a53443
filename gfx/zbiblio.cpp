#include "gfx/zbiblio.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstring>

#include "engine/fatal.h"

namespace {

constexpr int kWordSize = 800;

// Reads one whitespace-separated word; false at the end of the file.
bool read_word(FILE* f, char (&word)[kWordSize])
{
    return std::fscanf(f, "%799s", word) == 1;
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
    for (int i = 0; i < count; i++)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return -1;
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
        if (count == kBiblioSlots) {
            std::printf("Bibliotheque pleine: [%s] non ajoutee\n", name);
            return 0;
        }
        slot = count++;
        copy_name(names[slot], name);
    }
    surfaces[slot] = s;
    myGL_CreateTextureFrom(s, static_cast<unsigned>(slot), GL_NEAREST, GL_NEAREST, false);
    return 1;
}

int ZBIBLIO::load_image_and_store_it(const char* path, const char* name)
{
    if (get_index_image(name) >= 0)
        return count;
    SDL_Surface* s = IMG_Load(path);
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
    FILE* f = std::fopen(pack, "r");
    if (!f) {
        std::printf("Impossible d'ouvrir [%s]\n", pack);
        zsy_exit(-1);
    }
    char entry[kWordSize], path[kWordSize], kind[kWordSize];
    if (read_word(f, entry) && read_word(f, entry)) {
        while (read_word(f, entry) && std::strcmp(entry, "END") != 0) {
            if (!read_word(f, path) || path[0] == '#' || !read_word(f, kind))
                break;
            if (std::strcmp(kind, "SIMPLEPART") == 0) {
                if (load_image_and_store_it(path, entry) <= 0) {
                    std::printf("Erreur au de chargement simplepart [%s]\n", path);
                    std::fclose(f);
                    zsy_exit(-1);
                }
            } else {
                load_sheet(entry, path, f);
            }
        }
    }
    std::fclose(f);
}

// Cuts a picture sheet into tiles named entry_0, entry_1, ... row by row.
void ZBIBLIO::load_sheet(const char* entry, const char* path, FILE* pack)
{
    int tw = 0, th = 0, rows = 0, columns = 0, gx = 0, gy = 0;
    if (std::fscanf(pack, "%d %d %d %d %d %d", &tw, &th, &rows, &columns, &gx, &gy) != 6)
        return;
    SDL_Surface* sheet = IMG_Load(path);
    if (!sheet)
        return;
    for (int r = 0; tw > 0 && th > 0 && r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            SDL_Surface* tile = SDL_CreateRGBSurface(SDL_SWSURFACE, tw, th, 24, 0xFF, 0xFF00, 0xFF0000, 0);
            if (!tile)
                continue;
            SDL_Rect from = {static_cast<Sint16>(c * (tw + gx)), static_cast<Sint16>(r * (th + gy)),
                             static_cast<Uint16>(tw), static_cast<Uint16>(th)};
            SDL_BlitSurface(sheet, &from, tile, nullptr);
            char name[kNameSize];
            std::snprintf(name, sizeof name, "%s_%d", entry, r * columns + c);
            if (load_image_and_store_it(tile, name) <= 0 || get_image(name) != tile)
                SDL_FreeSurface(tile);
        }
    }
    SDL_FreeSurface(sheet);
}
