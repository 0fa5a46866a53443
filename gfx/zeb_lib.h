// Graphics toolkit: scene objects, the named, placed and sized things every picture on screen is.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "gfx/zbiblio.h"
#include "gfx/zeb_draw.h"

class ZEB_ENGINE {
public:
    ZEB_ENGINE();
    explicit ZEB_ENGINE(const char* name);
    virtual ~ZEB_ENGINE() = default;
    virtual int evolue() { return 0; }
    virtual int draw(void*, int) { return 0; }

    void set_NAME(const char* name);
    void set_ID_NAME(const char* name);

    static std::uint32_t CPT;

    std::uint32_t id;
    int hidden = 0;
    char NAME[kNameSize] = {};
    char ID_NAME[kNameSize] = {};
};

class BASE : public ZEB_ENGINE {
public:
    BASE(float x, float y, float z);
    BASE(float x, float y, float z, const char* name);
    ~BASE() override;
    virtual void setxyz(float x, float y, float z);
    virtual void setx(float x);
    virtual void sety(float y);
    virtual void setz(float z);

    // Near enough: every coordinate within two pixels.
    bool operator==(const BASE& o) const;

    float x, y, z;
};

class RECTANGLE : public BASE {
public:
    RECTANGLE(float x, float y, float z, float w, float h, float d, const char* name);

    // The point lies inside, edges included.
    bool operator==(const BASE& p) const;
    // The rectangles overlap; touching edges count.
    bool operator==(const RECTANGLE& o) const;
    // Keypad-numbered ninth of the rectangle holding the point, 0 on a border between ninths.
    int get_postion_in_rectangle(int px, int py) const;
    int get_angle_in_rectangle(int px, int py) const;
    float get_hypo() const;
    void affiche() const;

    float w, h, d;
};

// Where a sprite's picture lands on screen: its centre and half sizes, as the quad is drawn.
struct DRAWN_RECT {
    float cx, cy, half_w, half_h;
};

class SPRITE : public RECTANGLE {
public:
    SPRITE(const char* name, int x, int y, int is_key, int key, int additive, float zoom, int angle, int alpha);

    virtual void affiche();
    int evolue() override;

    SDL_Surface* get_SDL_Surface() const;
    SDL_Surface* get_mask_SDL_Surface() const { return nullptr; }
    void set_sprite_NAME(const char* name);
    RECTANGLE* get_rectangle() { return this; }
    // The picture's place: its size scaled by the zoom about its centre.
    DRAWN_RECT drawn_rect() const;
    // The point test on the pixels the picture covers, so a widget answers exactly where it is seen.
    bool operator==(const BASE& p) const;

    void blit(SDL_Surface*);
    void blit_NORMAL(SDL_Surface* target);
    void clear(SDL_Surface* target, SDL_Surface* background);

    int last_touched = 0;
    int last_angle;
    int last_alpha;
    char last_sprite_NAME[kNameSize] = {};
    int cached_x, cached_y, cached_w = 0, cached_h = 0;
    int touched = 0;
    int pressed = 0;
    int changed = 1;
    int dirty = 0;
    float zoom;
    int angle;
    std::uint32_t key;
    int is_key;
    int additive;
    int substractive = 0;
    int alpha;
    SDL_Surface* surface = nullptr;
    char sprite_NAME[kNameSize] = {};
    char MASK_NAME[kNameSize] = {};

private:
    bool has_mask() const { return MASK_NAME[0] != '\0' && MASK_NAME[0] != '0'; }
    void mark() { changed = dirty = 1; }
};
