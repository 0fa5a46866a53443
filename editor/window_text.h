// Patch editor: text over the panels at the window's foot: lines for the person, and the open question or name field.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <vector>

// One line of the band; a strong line (a question, the field) stands out from the others.
struct BandLine {
    std::string text;
    bool strong = false;
};

// Lines for the person, each shown for a while, newest last.
class Notices {
public:
    // Shows the line for `ms` milliseconds from now.
    void post(const std::string& line, Uint32 now, Uint32 ms);
    // Forgets the lines shown long enough; true when one went.
    bool expire(Uint32 now);
    // The lines to show; when there are too many, the newest, under a line counting the others.
    std::vector<BandLine> shown() const;

private:
    struct Line {
        std::string text;
        Uint32 until;
    };
    std::vector<Line> lines_;
};

// The one-line text a person types: printable keys insert at the cursor, Backspace and Delete erase, the
// arrows, Home and End move it.
class TextField {
public:
    void start(const std::string& text);
    // True when the key was one of the field's.
    bool key(const SDL_keysym& k);
    const std::string& text() const { return text_; }
    // The text with the cursor drawn as '|'.
    std::string shown() const;

private:
    std::string text_;
    std::size_t cursor_ = 0;
};

// Draws the lines in a dark band across the foot of a width x height window, the last line lowest; call it in the
// window's 2D view (OrthoMode). Nothing is drawn for no lines.
void draw_text_band(const std::vector<BandLine>& lines, int width, int height);
// A rectangle of colour over what is drawn, blended by its alpha, in the window's 2D view (y down).
void fill_box(int x, int y, int w, int h, float r, float g, float b, float a);

// Draws a small tag, a text on a dark plate with a light edge, whose bottom-right corner is at (right, bottom) of a
// window `height` pixels high; call it in the window's 2D view.
void draw_tag(const std::string& text, int right, int bottom, int height);
