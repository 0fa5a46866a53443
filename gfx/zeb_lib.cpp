/*
 * Gives scene objects their ids, names, places and hit tests, and draws sprites either as OpenGL
 * quads or onto an SDL surface. A sprite's step compares its live fields with the values last
 * seen, marks it when they differ, and takes its size from its picture. Drawing then uses that
 * size and clears the changed flag. Pictures come from the sprite's own surface or from the shared
 * library, which may be absent.
 */
#include "gfx/zeb_lib.h"

#include <GL/gl.h>
#include <SDL_rotozoom.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/numeric.h"

std::uint32_t ZEB_ENGINE::CPT = 0;

namespace {

void numbered_name(char (&to)[kNameSize], const char* prefix, std::uint32_t id)
{
    // The number is padded with blanks to 20 columns, so ITEM_ and id 7 give 25 characters. A
    // longer result is cut to kNameSize.
    std::snprintf(to, kNameSize, "%s%20lu", prefix, static_cast<unsigned long>(id));
}

// Which third-like band (low 0, middle 1, high 2) v falls in along a side of length size; -1 on a border.
int band(float v, float size)
{
    // The outer bands take a quarter each, the middle a half: for size 40, 9 gives 0, 10 gives -1,
    // 29 gives 1 and 31 gives 2. Values outside the side fall in the outer bands.
    const float quarter = size / 4;
    if (v < quarter)
        return 0;
    if (v > quarter && v < size - quarter)
        return 1;
    if (v > size - quarter)
        return 2;
    return -1;
}

bool within(int low, int v, int high) { return low <= v && v <= high; }

} // namespace

ZEB_ENGINE::ZEB_ENGINE() : id(CPT++) { numbered_name(NAME, "ITEM_", id); }

ZEB_ENGINE::ZEB_ENGINE(const char* name) : id(CPT++) { set_NAME(name); }

void ZEB_ENGINE::set_NAME(const char* name)
{
    if (name)
        copy_name(NAME, name);
    else
        numbered_name(NAME, "DEFAULT_ITEM_", id);
}

void ZEB_ENGINE::set_ID_NAME(const char* name)
{
    if (name)
        copy_name(ID_NAME, name);
    else
        numbered_name(ID_NAME, "DEFAULT_ITEM_", id);
}

BASE::BASE(float x, float y, float z) : x(x), y(y), z(z) {}

BASE::BASE(float x, float y, float z, const char* name) : ZEB_ENGINE(name), x(x), y(y), z(z)
{
    // Replaces the name just given, so a derived class that wants its own must set it again after
    // this constructor, as SPRITE does.
    numbered_name(NAME, "BASE_ITEM_", id);
}

BASE::~BASE() { x = y = z = 0; }

void BASE::setxyz(float nx, float ny, float nz)
{
    x = nx;
    y = ny;
    z = nz;
}

void BASE::setx(float v) { x = v; }
void BASE::sety(float v) { y = v; }
void BASE::setz(float v) { z = v; }

bool BASE::operator==(const BASE& o) const
{
    return std::fabs(x - o.x) < 2 && std::fabs(y - o.y) < 2 && std::fabs(z - o.z) < 2;
}

RECTANGLE::RECTANGLE(float x, float y, float z, float w, float h, float d, const char* name)
    : BASE(x, y, z, name), w(w), h(h), d(d)
{
}

bool RECTANGLE::operator==(const BASE& p) const
{
    // Both sides are truncated to whole pixels, and z plays no part. With x 10 and w 5 the columns
    // 10 to 15 count, six in all.
    const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
    const int rx = static_cast<int>(x), ry = static_cast<int>(y);
    return within(rx, px, rx + static_cast<int>(w)) && within(ry, py, ry + static_cast<int>(h));
}

bool RECTANGLE::operator==(const RECTANGLE& o) const
{
    const int ax = static_cast<int>(x), ay = static_cast<int>(y), aw = static_cast<int>(w), ah = static_cast<int>(h);
    const int bx = static_cast<int>(o.x), by = static_cast<int>(o.y), bw = static_cast<int>(o.w), bh = static_cast<int>(o.h);
    // Negates the four ways of lying apart: x 0 with w 10 overlaps a rectangle starting at 10, not
    // one starting at 11.
    return !(by + bh < ay || ay + ah < by || bx + bw < ax || ax + aw < bx);
}

int RECTANGLE::get_postion_in_rectangle(int px, int py) const
{
    static const int keypad[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    // px and py count from the rectangle's own corner, as x and y are not subtracted here. In a 40
    // by 40 rectangle, (5, 35) is column 0, row 2 and gives key 1.
    const int column = band(static_cast<float>(px), w), row = band(static_cast<float>(py), h);
    return column < 0 || row < 0 ? 0 : keypad[row][column];
}

int RECTANGLE::get_angle_in_rectangle(int px, int py) const
{
    const int hw = static_cast<int>(w) / 2, hh = static_cast<int>(h) / 2;
    const float ax = static_cast<float>(px - hw) / static_cast<float>(hw);
    const float ay = static_cast<float>(py - hh) / static_cast<float>(hh);
    for (int i = 0; i < 6; i++)
        std::printf("[%5.2f] [%5.2f] \n", ax, ay);
    return 1;
}

float RECTANGLE::get_hypo() const
{
    const float dx = w - x, dy = h - y;
    return std::sqrt(dx * dx + dy * dy);
}

void RECTANGLE::affiche() const
{
    std::printf("RECT[%p] %d, %d, %d %d, %d, %d \n", static_cast<const void*>(this), static_cast<int>(x),
                static_cast<int>(y), static_cast<int>(z), static_cast<int>(w), static_cast<int>(h), static_cast<int>(d));
}

SPRITE::SPRITE(const char* name, int x, int y, int is_key, int key, int additive, float zoom, int angle, int alpha)
    : RECTANGLE(static_cast<float>(x), static_cast<float>(y), 0, 0, 0, 0, nullptr), last_angle(angle),
      last_alpha(alpha), cached_x(x), cached_y(y), zoom(zoom), angle(angle), key(static_cast<std::uint32_t>(key)),
      is_key(is_key), additive(additive), alpha(alpha)
{
    // The base constructors left a numbered name, so the real one is set here. The last_ copies
    // start equal to the live values, so the first evolue sees no change in them.
    set_NAME(name);
    copy_name(sprite_NAME, name);
    copy_name(last_sprite_NAME, name);
}

SDL_Surface* SPRITE::get_SDL_Surface() const
{
    if (surface)
        return surface;
    return bibliotheque_graphique ? bibliotheque_graphique->get_image(sprite_NAME) : nullptr;
}

void SPRITE::set_sprite_NAME(const char* name)
{
    // An unchanged name must not cause a redraw. For a new one last_sprite_NAME is left alone, so
    // the next evolue notices the change and drops the old surface.
    if (std::strcmp(name, sprite_NAME) == 0)
        return;
    copy_name(sprite_NAME, name);
    mark();
}

DRAWN_RECT SPRITE::drawn_rect() const
{
    // Zoom scales about the centre of the unzoomed picture: x 10, w 40 and zoom 0.5 give centre 30
    // and half width 10, a span from 20 to 40.
    return {w / 2 + static_cast<float>(static_cast<int>(x)), h / 2 + static_cast<float>(static_cast<int>(y)),
            w / 2 * zoom, h / 2 * zoom};
}

bool SPRITE::operator==(const BASE& p) const
{
    // A pixel is covered when its centre lies inside the quad.
    const DRAWN_RECT r = drawn_rect();
    const float px = static_cast<float>(static_cast<int>(p.x)) + 0.5f;
    const float py = static_cast<float>(static_cast<int>(p.y)) + 0.5f;
    // Half-open limits keep two sprites side by side from sharing a pixel: a quad from 20 to 40
    // holds pixel 39 (39.5) but not 40 (40.5).
    return r.cx - r.half_w <= px && px < r.cx + r.half_w && r.cy - r.half_h <= py && py < r.cy + r.half_h;
}

int SPRITE::evolue()
{
    auto follow = [this](int& seen, int live) {
        if (seen != live) {
            seen = live;
            mark();
        }
    };
    // A size or place from a resource file may lie beyond an int: truncated as the processor does.
    auto follow_float = [this](int& seen, float live) {
        // A fractional coordinate never equals its truncated copy: 10.5 against 10 marks the
        // sprite at each step.
        if (static_cast<float>(seen) != live) {
            seen = trunc_i32(live);
            mark();
        }
    };
    follow(last_angle, angle);
    follow(last_touched, touched);
    follow(last_alpha, alpha);
    follow_float(cached_h, h);
    follow_float(cached_w, w);
    follow_float(cached_x, x);
    follow_float(cached_y, y);
    if (std::strcmp(sprite_NAME, last_sprite_NAME) != 0) {
        copy_name(last_sprite_NAME, sprite_NAME);
        surface = nullptr;
        mark();
    }
    // The size is refreshed after the comparisons, so a picture of another size marks the sprite
    // at the next step.
    if (SDL_Surface* pic = get_SDL_Surface()) {
        w = static_cast<float>(pic->w);
        h = static_cast<float>(pic->h);
    }
    return 0;
}

void SPRITE::blit(SDL_Surface*)
{
    changed = 0;
    cached_x = static_cast<int>(x);
    cached_y = static_cast<int>(y);
    ZBIBLIO* library = bibliotheque_graphique;
    if (!library)
        return;
    auto quad = [this](int slot, int add, int sub, int opacity) {
        auto texture = static_cast<unsigned>(slot);
        const DRAWN_RECT r = drawn_rect();
        draw_triangle(&texture, r.cx, r.cy, z, 0, 0, static_cast<float>(angle + 90), r.half_w, r.half_h, add, sub,
                      opacity);
    };
    const int slot = library->get_index_image(sprite_NAME);
    if (!has_mask()) {
        if (SDL_Surface* pic = library->get_image(sprite_NAME)) {
            w = static_cast<float>(pic->w);
            h = static_cast<float>(pic->h);
            quad(slot, additive, substractive, alpha);
        }
        return;
    }
    // The mask multiplies what is drawn, so its black cuts the outline; the picture is then added into it.
    const int mask_slot = library->get_index_image(MASK_NAME);
    // This branch does not refresh w and h, so evolue or the caller must have set them.
    // Multiplying keeps the screen under white (200 stays 200) and zeroes it under black, where
    // adding a picture value of 120 gives 120.
    if (mask_slot >= 0) {
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glEnable(GL_BLEND);
        quad(mask_slot, 0, 0, 255);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    if (slot >= 0)
        quad(slot, additive, substractive, 255);
    if (mask_slot >= 0) {
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
}

void SPRITE::blit_NORMAL(SDL_Surface* target)
{
    SDL_Surface* pic = get_SDL_Surface();
    if (!pic)
        return;
    // A turned or zoomed copy is a new surface that this call frees at the end; pic itself is not
    // freed.
    const bool turned = angle != 0 || zoom != 1.0f;
    SDL_Surface* drawn = turned ? rotozoomSurface(pic, angle, zoom, SMOOTHING_OFF) : pic;
    if (!drawn)
        return;
    if (hidden == 0) {
        w = static_cast<float>(pic->w);
        h = static_cast<float>(pic->h);
        // Centred on the unturned picture.
        const int at_x = static_cast<int>(x) - drawn->w / 2 + pic->w / 2;
        // A picture 40 high turned into one 56 high starts 28 - 20 = 8 pixels further up.
        const int at_y = static_cast<int>(y) - drawn->h / 2 + pic->h / 2;
        ZEB_Ultra_Blit(target, drawn, nullptr, at_x, at_y, additive != 0, is_key != 0, key,
                       static_cast<unsigned char>(alpha & 0xFF), 255, true);
        changed = 0;
        // An additive picture cannot be drawn again over itself.
        if (additive)
            dirty = 1;
    }
    if (turned)
        SDL_FreeSurface(drawn);
}

void SPRITE::clear(SDL_Surface* target, SDL_Surface* background)
{
    if (!dirty)
        return;
    // Restores the place last cached, not the live x and y.
    SDL_Rect from = {static_cast<Sint16>(cached_x), static_cast<Sint16>(cached_y), static_cast<Uint16>(cached_w),
                     static_cast<Uint16>(cached_h)};
    SDL_Rect to = from;
    SDL_BlitSurface(background, &from, target, &to);
}

void SPRITE::affiche()
{
    std::printf("SPRITE:\n-------\n");
    std::printf("NAME[%16s]  SPR_NAME[%16s]  MASK_NAME [%16s] XYWH[%3d-%3d-%3d-%3d] Zoom=%4.4f Angle=%4.4f\n", NAME,
                sprite_NAME, MASK_NAME, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                static_cast<int>(h), static_cast<double>(zoom), static_cast<double>(angle));
    std::printf("Is_Key=%1d Key=%08x Additive=%1d Substractive=%1d Alpha=%3d\n", is_key, key, additive, substractive,
                alpha);
    std::printf("--------------------------------------------------------------\n");
}
