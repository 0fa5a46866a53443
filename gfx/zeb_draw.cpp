/*
 * Opens the window and draws in two ways: through OpenGL (textured quads, filled rectangles,
 * hanging cables) and straight into SDL surfaces (blits, pixels, lines). One of the two init
 * functions runs first, since they set the window surface and create the shared picture library;
 * the OpenGL shapes need the window made by initGL. Those shapes are shifted by the global
 * offsets, while the surface functions take plain surface coordinates. OrthoMode and
 * PerspectiveMode bracket drawing in pixel units. A directory lister at the end passes its result
 * through files on disk.
 */
#include "gfx/zeb_draw.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL_image.h>
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/fatal.h"

SDL_Surface* screen = nullptr;
SDL_Surface* buffer = nullptr;
SDL_Surface* fond_image = nullptr;
// Both init functions assign a new library here, so after a second init the pointer leads to the
// newer one.
ZBIBLIO* bibliotheque_graphique = nullptr;
// Scroll position: draw_triangle, FillRect and draw_fil subtract it from their coordinates.
int offsx = 0;
int offsy = 0;

namespace {

// Byte offset of pixel x within a row; the first index is the bytes per pixel minus one.
struct XoffsetTable {
    int v[kMaxBytesPerPixel][kXoffsetColumns];
};

// Filled at compile time. For 3 bytes per pixel, column 5 gives v[2][5] = 15.
constexpr XoffsetTable make_xoffset()
{
    XoffsetTable t{};
    for (int b = 1; b <= kMaxBytesPerPixel; b++)
        for (int x = 0; x < kXoffsetColumns; x++)
            t.v[b - 1][x] = x * b;
    return t;
}

constexpr XoffsetTable kXoffset = make_xoffset();

constexpr int kCableSteps = 30;
// The lowest of the six strokes lies this many rows below the curve.
constexpr double kStrokesBelow = 3;
// Side of the square `buffer` and `fond_image` surfaces; at 4 bytes per pixel each takes 16 MiB.
constexpr int kBigSurface = 2048;
constexpr char kSplash[] = "Zeb_Engine/SnapShot.jpg";

// Call it right after the failing SDL call, because SDL_GetError reports the latest error. Callers
// carry on without a return, so they rely on zsy_exit ending the process.
void video_failure(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
    zsy_exit(1);
}

// No bounds check: callers test with inside() or loop within w and h. Rows are found by pitch,
// which counts bytes and may include padding after the last pixel.
Uint8* pixel_address(SDL_Surface* s, int x, int y)
{
    return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

bool inside(const SDL_Surface* s, int x, int y) { return x >= 0 && y >= 0 && x < s->w && y < s->h; }

// Little-endian read of one pixel of 1 to 4 bytes, never past the pixel itself.
Uint32 read_pixel(const Uint8* p, int bytes)
{
    // Starts at the highest byte, so bytes 11 22 33 (hex) become 0x33, 0x3322, then 0x332211.
    Uint32 v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// Adds red, green and blue separately and keeps the destination's top byte. Each sum stops at 255
// before it is shifted back, so 0xF0 + 0x20 gives 0xFF and does not carry into the next channel.
Uint32 add_channels(Uint32 s, Uint32 d)
{
    Uint32 out = d & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const Uint32 sum = ((s >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        out |= std::min<Uint32>(sum, 0xFF) << shift;
    }
    return out;
}

// 0x112233 becomes 0x332211; the top byte comes out as zero.
Uint32 swap_red_blue(Uint32 s) { return ((s & 0xFF) << 16) | (s & 0xFF00) | ((s >> 16) & 0xFF); }

// The per-pixel path writes whole 32-bit words, so other destinations are left alone.
void blit_pixels(SDL_Surface* dst, SDL_Surface* src, int x, int y, bool additive, bool is_key, unsigned long key)
{
    const int sb = src->format->BytesPerPixel, db = dst->format->BytesPerPixel;
    // A call without a colour key draws nothing on this path.
    if (!is_key || db != 4 || sb < 1 || sb > kMaxBytesPerPixel)
        return;
    // Offsets come from the ready-made table, which ends at its last column.
    const int columns = std::min({static_cast<int>(src->clip_rect.w), src->w, kXoffsetColumns});
    const int rows = std::min<int>(src->clip_rect.h, src->h);
    const int right = std::min(dst->w, kXoffsetColumns);
    const auto* from = static_cast<const Uint8*>(src->pixels);
    auto* to = static_cast<Uint8*>(dst->pixels);
    // A negative position skips the hidden part of the source: with x = -5 the loop starts at i =
    // 5, which lands on column 0. The same holds for rows below.
    for (int i = x < 0 ? -x : 0; i < columns && x + i < right; i++) {
        for (int j = y < 0 ? -y : 0; j < rows && y + j < dst->h; j++) {
            // The top byte is masked off, so alpha bits in a 32-bit source do not disturb the
            // comparison with the key.
            const Uint32 s = read_pixel(from + j * src->pitch + xoffset[sb - 1][i], sb) & 0xFFFFFF;
            if (s == key)
                continue;
            Uint32* d = reinterpret_cast<Uint32*>(to + (y + j) * dst->pitch + xoffset[db - 1][x + i]);
            *d = additive ? add_channels(s, *d) : swap_red_blue(s);
        }
    }
}

// Draws a quadratic Bezier curve through OpenGL's evaluator: three control points of three floats,
// sampled at 31 places to make 30 segments. It leaves the evaluator enabled and the colour
// changed; draw_fil resets both after its last stroke.
void cable_stroke(const float (&points)[9], int r, int g, int b)
{
    glColor3ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b));
    glLineWidth(1.0f);
    // OpenGL copies the control points here, so the caller may move them as soon as this returns.
    glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 3, points);
    glEnable(GL_MAP1_VERTEX_3);
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k <= kCableSteps; k++)
        glEvalCoord1f(static_cast<float>(k) / kCableSteps);
    glEnd();
}

// Moving the y of all three control points shifts the whole curve by dy and keeps its shape.
void move_points(float (&points)[9], float dy)
{
    for (int p = 0; p < 3; p++)
        points[3 * p + 1] += dy;
}

// The curve's middle control point: at the sum of both heights, raised so that the lowest of its strokes stays
// above `lowest`. The curve's lowest row for ends y1, y2 and control point c is (c² - y1·y2) / (2c - y1 - y2),
// which is f for c = f + √((f - y1)(f - y2)).
float sag_point(int y1, int y2, int lowest)
{
    // With both ends at 250 and lowest = 303, f is 300, the sum is 500 and the limit is 300 + 50 =
    // 350. The curve then bottoms out at (350² - 250²) / (700 - 500) = 300, and the lowest stroke
    // at 303.
    const double sum = static_cast<double>(y1) + y2, f = static_cast<double>(lowest) - kStrokesBelow;
    const double lower_end = std::max(y1, y2);
    // The root is taken only when both ends lie above f, so both factors are positive. Otherwise
    // the control point goes no lower than the lower end, and the curve cannot sag beneath that
    // end.
    const double limit = lower_end >= f ? lower_end : f + std::sqrt((f - y1) * (f - y2));
    return static_cast<float>(std::min(sum, limit));
}

// Each stroke away from the middle is a quarter darker.
void darken(int& r, int& g, int& b)
{
    // Integer division: 200 goes to 150, 113, then 85, and a value under 4 stays as it is.
    r -= r / 4;
    g -= g / 4;
    b -= b / 4;
}

// The search skips the first character, the dot of the "./" prefix. The word may stand anywhere
// after it, not just at the end of the name.
bool contains_at_one_or_later(const std::string& path, const std::string& word)
{
    return path.find(word, 1) != std::string::npos;
}

// The cast to unsigned char matters: toupper and tolower are undefined for negative values, which
// bytes past ASCII can be where char is signed.
std::string cased(std::string s, int (*convert)(int))
{
    for (char& c : s)
        c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

const int (&xoffset)[kMaxBytesPerPixel][kXoffsetColumns] = kXoffset.v;

int initGL(int width, int height, const char*, const char* image_pack)
{
    // Mesa's software renderer queues each frame's drawing to threads of its own, a frame's worth of state per
    // change of picture, and keeps several frames queued: the memory grows to hundreds of megabytes. Drawn on
    // this thread, a frame's memory is given back as it ends, for no more time. A setting of the user's stays.
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        video_failure("Video initialization failed");
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info)
        video_failure("Video query failed");
    Uint32 flags = SDL_OPENGL | SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWPALETTE;
    if (info->blit_hw)
        flags |= SDL_HWACCEL;
    // Has to precede SDL_SetVideoMode, which creates the context with the attributes set so far.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    screen = SDL_SetVideoMode(width, height, 32, flags);
    if (!screen)
        video_failure("Video mode set failed");
    resizeWindow(width, height, 0);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Comes after the window is open, because the library makes textures only while an OpenGL
    // window exists.
    bibliotheque_graphique = new ZBIBLIO;
    if (image_pack)
        bibliotheque_graphique->load_ZIM(image_pack);
    return 1;
}

int resizeWindow(int width, int height, int mode)
{
    // Keeps the aspect ratio below from dividing by zero.
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Aspect and near plane in single precision, as the stored projection always had them.
    gluPerspective(45.0, static_cast<float>(width) / static_cast<float>(height), static_cast<double>(0.1f), 100.0);
    // The matrix chosen here is the one the last glLoadIdentity resets: modelview for mode 1,
    // projection otherwise.
    if (mode == 1)
        glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return 1;
}

// Saves the projection and sets one in pixels: OrthoMode(0, 0, 800, 600) puts y = 0 at the top
// edge. Pair each call with PerspectiveMode; OpenGL guarantees a projection stack of only two
// levels. The modelview matrix is reset without being saved.
void OrthoMode(int left, int top, int right, int bottom)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Brings back the projection saved by OrthoMode; without a matching call the pop underflows the
// stack.
void PerspectiveMode()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Opens a fixed 320x240 window with a splash picture and ignores the size passed in. The window
// has no OpenGL, so pictures loaded into the library here get surfaces but no textures.
int ZEB_ENGINE_Init(int, int, const char* caption, const char* image_pack)
{
    std::printf("Init SDL_VIDEO\n");
    SDL_Init(SDL_INIT_VIDEO);
    screen = SDL_SetVideoMode(320, 240, 32, SDL_HWSURFACE | SDL_NOFRAME | SDL_ANYFORMAT | SDL_DOUBLEBUF);
    std::printf("Load Snap\n");
    SDL_Surface* splash = IMG_Load(kSplash);
    if (!splash || !screen) {
        std::printf("Error opening [%s]\n", kSplash);
        zsy_exit(-1);
    }
    SDL_BlitSurface(splash, nullptr, screen, nullptr);
    SDL_FreeSurface(splash);
    SDL_Flip(screen);
    std::printf("Init Font_Engine\n");
    // Either pointer stays null if its surface cannot be created.
    for (SDL_Surface** s : {&buffer, &fond_image}) {
        *s = SDL_CreateRGBSurface(SDL_HWSURFACE, kBigSurface, kBigSurface, 32, 0xFF, 0xFF00, 0xFF0000, 0);
        if (*s)
            SDL_SetAlpha(*s, SDL_SRCALPHA, 255);
    }
    SDL_WM_SetCaption(caption, nullptr);
    SDL_Flip(screen);
    std::printf("H1\n");
    bibliotheque_graphique = image_pack ? new ZBIBLIO(image_pack) : new ZBIBLIO;
    return 1;
}

// Draws a textured rectangle centred on (cx, cy). Unrotated, half_h spans x and half_w spans y;
// with rot_z = 90 half_w lies along x, and texture corner (0, 0) lands at (-half_w, -half_h).
void draw_triangle(unsigned int* texture, float cx, float cy, float cz, float rot_x, float rot_y, float rot_z,
                   float half_w, float half_h, int additive, int substractive, int alpha)
{
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(cx - offsx, cy - offsy, cz);
    // OpenGL applies these to the vertices in reverse order: about z first, then y, then x, then
    // the move to the centre.
    glRotatef(rot_x, 1, 0, 0);
    glRotatef(rot_y, 0, 1, 0);
    glRotatef(rot_z, 0, 0, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, *texture);
    // Later modes override the blend function of earlier ones.
    const bool modes[] = {alpha != 255, additive != 0, substractive != 0};
    // Entries line up with `modes`: alpha, additive, substractive. With alpha = 128 and additive =
    // 1, the additive pair is the one in force.
    const GLenum source[] = {GL_SRC_ALPHA, GL_SRC_COLOR, GL_DST_COLOR};
    const GLenum target[] = {GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ZERO};
    for (int m = 0; m < 3; m++) {
        if (modes[m]) {
            glBlendFunc(source[m], target[m]);
            glEnable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
        }
    }
    if (alpha != 255)
        glColor4ub(255, 255, 255, static_cast<GLubyte>(alpha));
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-half_h, half_w, 0);
    glTexCoord2f(0, 1);
    glVertex3f(half_h, half_w, 0);
    glTexCoord2f(1, 1);
    glVertex3f(half_h, -half_w, 0);
    glTexCoord2f(1, 0);
    glVertex3f(-half_h, -half_w, 0);
    glEnd();
    // With at least one mode on, blending ends disabled and the depth test enabled, whatever they
    // were before the call.
    for (bool applied : modes) {
        if (applied) {
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
        }
    }
    // Back to opaque white, since the current colour would tint the next textured drawing.
    glColor4ub(255, 255, 255, 255);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

// The colour is 0xAARRGGBB: 0x80FF0000 is red at alpha 128. Texturing should be off, as
// draw_triangle leaves it, or the current texture would affect the fill.
void FillRect(int x, int y, int w, int h, int argb)
{
    // Unsigned, so the shifts bring in zeros; each cast then keeps the low eight bits.
    const auto bits = static_cast<unsigned>(argb);
    const auto a = static_cast<GLubyte>(bits >> 24), r = static_cast<GLubyte>(bits >> 16);
    const auto g = static_cast<GLubyte>(bits >> 8), b = static_cast<GLubyte>(bits);
    if (a != 255) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
    glColor4ub(r, g, b, a);
    glRecti(x - offsx, y - offsy, x + w - offsx, y + h - offsy);
    glColor4ub(255, 255, 255, 255);
    if (a != 255) {
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
}

int draw_fil(SDL_Surface*, int x1, int y1, int x2, int y2, int colour, int lowest)
{
    // The middle point sits at the sum of both heights, so the cable sags far below its ends.
    const float start[9] = {static_cast<float>(x1 - offsx), static_cast<float>(y1 - offsy), 0,
                            static_cast<float>((x1 + x2) / 2 - offsx), sag_point(y1, y2, lowest) - static_cast<float>(offsy), 0,
                            static_cast<float>(x2 - offsx), static_cast<float>(y2 - offsy), 0};
    // The first pass draws before moving, at offsets 0, -1 and -2; the second moves first, at +1,
    // +2 and +3. That +3 is what kStrokesBelow stands for, so a change in the number of strokes
    // must change both.
    for (float step : {-1.0f, 1.0f}) {
        float points[9];
        // Each pass starts again from the unshifted curve and the full colour.
        std::copy(std::begin(start), std::end(start), points);
        int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        for (int i = 0; i < 3; i++) {
            if (step > 0)
                move_points(points, step);
            cable_stroke(points, r, g, b);
            if (step < 0)
                move_points(points, step);
            darken(r, g, b);
        }
    }
    glColor4f(1, 1, 1, 1);
    glDisable(GL_MAP1_VERTEX_3);
    return 1;
}

// Plain blits go to SDL; a mask, the additive flag or a level other than 255 selects the per-pixel
// path. The mask and level only choose the path: their values are not used in drawing.
void ZEB_Ultra_Blit(SDL_Surface* dst, SDL_Surface* src, SDL_Surface* mask, int x, int y, bool additive, bool is_key,
                    unsigned long key, unsigned char alpha, unsigned char level, bool)
{
    if (!dst || !src)
        return;
    if (level == 255 && !mask && !additive) {
        // The key and alpha set here remain on the source surface and affect its later blits too.
        if (is_key)
            SDL_SetColorKey(src, SDL_SRCCOLORKEY, static_cast<Uint32>(key));
        // Zero means that the source keeps its present alpha setting.
        if (alpha != 0)
            SDL_SetAlpha(src, SDL_SRCALPHA, alpha);
        SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
        SDL_BlitSurface(src, nullptr, dst, &at);
        return;
    }
    if (dst->w == 0)
        return;
    // The pixels may be touched directly only between lock and unlock, whereas SDL's own blit
    // above must run on unlocked surfaces.
    SDL_LockSurface(dst);
    SDL_LockSurface(src);
    blit_pixels(dst, src, x, y, additive, is_key, key);
    SDL_UnlockSurface(src);
    SDL_UnlockSurface(dst);
}

void ClearScreen(SDL_Surface* s, unsigned char r, unsigned char g, unsigned char b)
{
    if (SDL_LockSurface(s) < 0)
        return;
    // The top byte is forced on, so 32-bit pixels come out opaque; narrower formats copy only the
    // first bytes of the value.
    const Uint32 colour = SDL_MapRGB(s->format, r, g, b) | 0xFF000000u;
    const int bytes = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            std::memcpy(pixel_address(s, x, y), &colour, bytes);
    SDL_UnlockSurface(s);
}

// Coordinates outside the surface write nothing.
int putpixel(SDL_Surface* s, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    // Mapped before the bounds test, so a call outside the surface still returns the colour.
    Uint32 c = SDL_MapRGB(s->format, r, g, b);
    if (!inside(s, x, y))
        return static_cast<int>(c);
    Uint8* p = pixel_address(s, x, y);
    switch (s->format->BytesPerPixel) {
    case 1:
        *p = static_cast<Uint8>(c);
        break;
    case 2:
        *reinterpret_cast<Uint16*>(p) = static_cast<Uint16>(c);
        break;
    case 3:
        // Lowest byte first, the order in which read_pixel puts it together again.
        p[0] = static_cast<Uint8>(c);
        p[1] = static_cast<Uint8>(c >> 8);
        p[2] = static_cast<Uint8>(c >> 16);
        break;
    default:
        // For a colour with a zero top byte the subtraction wraps to an opaque one: 0x00112233
        // becomes 0xFF112233. The returned value carries this too.
        c -= 0x1000000u;
        *reinterpret_cast<Uint32*>(p) = c;
    }
    return static_cast<int>(c);
}

// Stores a ready-made pixel value, and only on 4-byte surfaces. Row 0 and rows past 799 are left
// untouched.
void putpixel(SDL_Surface* s, int x, int y, unsigned int value)
{
    if (y > 0 && y <= 799 && inside(s, x, y) && s->format->BytesPerPixel == 4)
        *reinterpret_cast<Uint32*>(pixel_address(s, x, y)) = value;
}

// Returns the raw value in the surface's own format. Outside the surface it is 0, which a real
// pixel can hold as well.
unsigned int getpixel(SDL_Surface* s, int x, int y)
{
    return inside(s, x, y) ? read_pixel(pixel_address(s, x, y), s->format->BytesPerPixel) : 0;
}

// Bresenham's line: one step along the longer axis each time, and one along the shorter when the
// error reaches the length. From (0,0) to (4,2) it visits (0,0), (1,1), (2,1), (3,2), (4,2).
// Without a brush the points are white and follow the limits of the raw putpixel.
int draw_line(SDL_Surface* s, int x1, int y1, int x2, int y2, SDL_Surface* brush)
{
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const bool x_major = dx >= dy;
    const int length = x_major ? dx : dy, minor = x_major ? dy : dx;
    int x = x1, y = y1, error = length / 2;
    for (int i = 0; i <= length; i++) {
        if (brush) {
            // Centres the brush on the point.
            SDL_Rect at = {static_cast<Sint16>(x - brush->w / 2), static_cast<Sint16>(y - brush->h / 2), 0, 0};
            SDL_BlitSurface(brush, nullptr, s, &at);
        } else {
            putpixel(s, x, y, 0xFFFFFFu);
        }
        error += minor;
        // When both ends coincide the length is 0, and the single point needs no sideways step.
        if (error >= length && length > 0) {
            error -= length;
            (x_major ? y : x) += x_major ? sy : sx;
        }
        (x_major ? x : y) += x_major ? sx : sy;
    }
    return 1;
}

// Lists the directory without a command interpreter, so no directory name can run as a command.
std::vector<char*> get_file_list(const char* directory, const char* extension)
{
    namespace fs = std::filesystem;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    std::vector<std::string> entries;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(directory, error))
        entries.push_back("./" + e.path().filename().string());
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());

    const std::string dir = directory;
    {
        // LISTING1 goes into the listed directory, LISTING into the working directory. The
        // enclosing block closes both streams, so everything is written out before LISTING is read
        // back.
        std::ofstream listing1(dir + "/LISTING1");
        std::ofstream listing("LISTING");
        // Upper-case matches come first, then lower-case ones. A mixed-case "a.Txt" matches
        // neither, and a name that matches both is listed twice.
        for (auto convert : {::toupper, ::tolower}) {
            const std::string word = cased(extension, convert);
            for (const std::string& path : entries) {
                if (contains_at_one_or_later(path, word)) {
                    listing1 << path << '\n';
                    // Drops the "./" prefix.
                    listing << path.substr(2) << '\n';
                }
            }
        }
    }

    std::vector<char*> names;
    std::ifstream listing("LISTING");
    std::string name;
    while (listing >> name) {
        std::printf("[%s]\n", name.c_str());
        // The caller owns each string and frees it with delete[].
        char* copy = new char[name.size() + 1];
        std::memcpy(copy, name.c_str(), name.size() + 1);
        // Inserting at the front reverses the file's order: a.txt, b.txt comes back as b.txt,
        // a.txt.
        names.insert(names.begin(), copy);
    }
    return names;
}
