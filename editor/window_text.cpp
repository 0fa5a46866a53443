/*
 * Keeps the text shown over the panels and draws it. Notices gives each posted line a deadline,
 * drops it in expire and turns the rest into BandLines in shown, which draw_text_band can paint.
 * TextField edits one line of text from key events and gives it back with its cursor marked. Both
 * drawing functions lay their plates with fill_box first and print on top, then set the colour
 * back to white for whatever is drawn next.
 */
#include "editor/window_text.h"

#include <GL/gl.h>

#include <algorithm>

#include "gfx/font_engine.h"

namespace {

// The band's font: the list's second font (a monospaced one) when it has two, in a size read at a glance.
constexpr int kBandFont = 1;
constexpr int kBandSize = 12;
constexpr int kLineHeight = 20;
constexpr int kMargin = 8;
// Below a line's baseline, room for descenders.
constexpr int kDescent = 5;
// Counts the rows drawn, including the one that tells how many earlier lines were left out.
constexpr std::size_t kMostLines = 8;
// A tag's text, and its plate's margin around it.
constexpr int kTagSize = 9;
constexpr int kTagMargin = 2;

// Falls back to font 0 when the list has a single font, since index 1 would then lie past its end.
const freetype::font_data& band_face(int size)
{
    return FONTS.get_Font(FONTS.font_count > kBandFont ? kBandFont : 0, size);
}

} // namespace

void Notices::post(const std::string& line, Uint32 now, Uint32 ms)
{
    // The sum may wrap past the top of Uint32; expire compares in a way that allows for it.
    lines_.push_back({line, now + ms});
}

bool Notices::expire(Uint32 now)
{
    const std::size_t before = lines_.size();
    // The difference is read as signed so that a wrapped clock still compares rightly: with now at
    // 4294967290 and until at 5, it is -11 and the line stays. This holds for durations below 2^31
    // ms. remove_if keeps the remaining lines in order.
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [now](const Line& l) { return static_cast<int>(now - l.until) >= 0; }),
                 lines_.end());
    return lines_.size() != before;
}

std::vector<BandLine> Notices::shown() const
{
    std::vector<BandLine> out;
    std::size_t first = 0;
    if (lines_.size() > kMostLines) {
        first = lines_.size() - (kMostLines - 1);
        out.push_back({"(" + std::to_string(first) + " earlier lines on the terminal)"});
    }
    for (std::size_t i = first; i < lines_.size(); i++)
        out.push_back({lines_[i].text});
    return out;
}

// Puts the cursor after the last character. Every edit keeps cursor_ between 0 and the text's
// size, which insert and substr need, as they throw on a position past the end.
void TextField::start(const std::string& text)
{
    text_ = text;
    cursor_ = text.size();
}

// An editing key counts as the field's even when it changes nothing, such as Backspace at the
// start; other keys count only if they give a printable character.
bool TextField::key(const SDL_keysym& k)
{
    switch (k.sym) {
    case SDLK_BACKSPACE:
        // Without this test the unsigned cursor would wrap to a huge position at the start of the
        // text.
        if (cursor_ > 0)
            text_.erase(--cursor_, 1);
        return true;
    case SDLK_DELETE:
        if (cursor_ < text_.size())
            text_.erase(cursor_, 1);
        return true;
    case SDLK_LEFT:
        // The comparison gives 0 or 1, so the cursor stops at the end of the text instead of
        // passing it.
        cursor_ -= cursor_ > 0;
        return true;
    case SDLK_RIGHT:
        cursor_ += cursor_ < text_.size();
        return true;
    case SDLK_HOME:
        cursor_ = 0;
        return true;
    case SDLK_END:
        cursor_ = text_.size();
        return true;
    default:
        break;
    }
    // The fonts hold the ASCII characters only.
    if (k.unicode < ' ' || k.unicode > '~')
        return false;
    // Inserts before the cursor and steps past it: typing b into "ac" with the cursor at 1 gives
    // "abc" and a cursor of 2.
    text_.insert(cursor_++, 1, static_cast<char>(k.unicode));
    return true;
}

std::string TextField::shown() const { return text_.substr(0, cursor_) + "|" + text_.substr(cursor_); }

void draw_text_band(const std::vector<BandLine>& lines, int width, int height)
{
    if (lines.empty())
        return;
    const int n = static_cast<int>(lines.size());
    // Two lines give 2 x 20 + 2 x 8 = 56 pixels.
    const int band = n * kLineHeight + 2 * kMargin;
    fill_box(0, height - band, width, band, 0.06f, 0.07f, 0.09f, 0.92f);
    fill_box(0, height - band, width, 1, 0.94f, 0.75f, 0.25f, 1.0f);
    const freetype::font_data& face = band_face(kBandSize);
    for (int i = 0; i < n; i++) {
        const BandLine& line = lines[static_cast<std::size_t>(i)];
        if (line.strong)
            glColor3f(1.0f, 0.82f, 0.35f);
        else
            glColor3f(0.92f, 0.93f, 0.95f);
        // The font's y counts up from the window's foot.
        const int baseline = kMargin + kDescent + (n - 1 - i) * kLineHeight;
        // The text goes through "%s" so that a percent sign in it is printed, not read as a
        // format. Of two lines, the first has its baseline at 33 and the last at 13.
        freetype::print(face, static_cast<float>(kMargin), static_cast<float>(baseline), "%s", line.text.c_str());
    }
    glColor3f(1, 1, 1);
}

// The depth test is off while the box is drawn, so it covers the panels whatever their depth.
// Blending is off and the depth test on again afterwards, but texturing stays disabled.
void fill_box(int x, int y, int w, int h, float r, float g, float b, float a)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glRecti(x, y, x + w, y + h);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}

void draw_tag(const std::string& text, int right, int bottom, int height)
{
    const freetype::font_data& face = band_face(kTagSize);
    const int w = freetype::text_width(face, text.c_str()) + 2 * kTagMargin;
    const int h = kTagSize + 2 * kTagMargin;
    // The edge is a box one pixel larger on each side, so it reaches a pixel beyond right and
    // bottom; the dark plate drawn next leaves only that rim visible.
    fill_box(right - w - 1, bottom - h - 1, w + 2, h + 2, 0.94f, 0.75f, 0.25f, 1.0f);
    fill_box(right - w, bottom - h, w, h, 0.06f, 0.07f, 0.09f, 1.0f);
    glColor3f(1.0f, 0.82f, 0.35f);
    // The font's y counts up from the window's foot; a tag's digits have no descenders.
    freetype::print(face, static_cast<float>(right - w + kTagMargin), static_cast<float>(height - bottom + kTagMargin),
                    "%s", text.c_str());
    glColor3f(1, 1, 1);
}
