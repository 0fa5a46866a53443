// Graphics toolkit: the display, the 2D projection switch and the drawing primitives.
#pragma once

#include <SDL.h>
#include <vector>

#include "gfx/zbiblio.h"

constexpr int kMaxBytesPerPixel = 4;
constexpr int kXoffsetColumns = 6000;

extern SDL_Surface* screen;
extern SDL_Surface* buffer;
extern SDL_Surface* fond_image;
extern ZBIBLIO* bibliotheque_graphique;
extern int offsx;
extern int offsy;
// Entry [b - 1][x] is x * b: column byte offsets for b bytes per pixel.
extern const int (&xoffset)[kMaxBytesPerPixel][kXoffsetColumns];

constexpr int kNoLowestRow = 1 << 24;

int initGL(int width, int height, const char* caption, const char* image_pack);
int resizeWindow(int width, int height, int mode);
void OrthoMode(int left, int top, int right, int bottom);
void PerspectiveMode();
int ZEB_ENGINE_Init(int, int, const char* caption, const char* image_pack);

void draw_triangle(unsigned int* texture, float cx, float cy, float cz, float rot_x, float rot_y, float rot_z,
                   float half_w, float half_h, int additive, int substractive, int alpha);
void FillRect(int x, int y, int w, int h, int argb);
// The cable's curve sags no lower than the row `lowest`: a window's foot or the scene's.
int draw_fil(SDL_Surface*, int x1, int y1, int x2, int y2, int colour, int lowest = kNoLowestRow);

void ZEB_Ultra_Blit(SDL_Surface* dst, SDL_Surface* src, SDL_Surface* mask, int x, int y, bool additive, bool is_key,
                    unsigned long key, unsigned char alpha, unsigned char level, bool last);
void ClearScreen(SDL_Surface* s, unsigned char r, unsigned char g, unsigned char b);
int putpixel(SDL_Surface* s, int x, int y, unsigned char r, unsigned char g, unsigned char b);
void putpixel(SDL_Surface* s, int x, int y, unsigned int value);
unsigned int getpixel(SDL_Surface* s, int x, int y);
int draw_line(SDL_Surface* s, int x1, int y1, int x2, int y2, SDL_Surface* brush);

// Names of the directory's entries carrying the extension; the caller owns the list and its strings.
std::vector<char*> get_file_list(const char* directory, const char* extension);
