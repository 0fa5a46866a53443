#include "editor/jack_look.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "editor/window_text.h"
#include "gfx/font_engine.h"

namespace {

// The fonts' second, monospaced, font when there is one, small enough for the gap between two columns.
constexpr int kNameFont = 1;
constexpr int kNameSizes[] = {8, 7};
constexpr float kNameGap = 3.0f;
constexpr int kNamePad = 2;
// A free input is a dim empty socket; a plugged one holds a bright plug.
constexpr float kPlugInset = 4.0f;

void outline(const Box& b, float r, float g, float bl)
{
    glColor3f(r, g, bl);
    glBegin(GL_LINE_LOOP);
    glVertex2f(b.x, b.y);
    glVertex2f(b.x + b.w, b.y);
    glVertex2f(b.x + b.w, b.y + b.h);
    glVertex2f(b.x, b.y + b.h);
    glEnd();
}

// The pixels free beside the jack on its outer side, up to the nearest panel or output jack on its row.
float room_beside(const GENERATOR_GUI& scene, const Jack& jack)
{
    const Box j = jack_box(jack);
    float room = 1e6f;
    const auto keep_clear = [&](const Box& b) {
        if (b.y >= j.y + j.h || j.y >= b.y + b.h)
            return;
        if (jack.input && b.x + b.w <= j.x)
            room = std::min(room, j.x - (b.x + b.w));
        if (!jack.input && b.x >= j.x + j.w)
            room = std::min(room, b.x - (j.x + j.w));
    };
    for (OBJET* p : scene.panels) {
        keep_clear(box_of(*p));
        for (const Jack& other : panel_jacks(p))
            if (!other.input)
                keep_clear(jack_box(other));
    }
    return room - 2 * kNameGap;
}

int label_width(const freetype::font_data& face, const std::string& name)
{
    return freetype::text_width(face, name.c_str()) + 2 * kNamePad;
}

void draw_name(const Jack& jack, const freetype::font_data& face, std::string name, float room)
{
    while (!name.empty() && label_width(face, name) > room)
        name.pop_back();
    if (name.empty())
        return;
    const Box j = jack_box(jack);
    const int w = label_width(face, name);
    const int x = static_cast<int>(jack.input ? j.x - kNameGap - static_cast<float>(w) : j.x + j.w + kNameGap);
    fill_box(x, static_cast<int>(j.y), w, static_cast<int>(j.h), 0.05f, 0.06f, 0.08f, 0.9f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glColor3f(0.92f, 0.93f, 0.95f);
    // The font's y counts up from the window's foot; the text sits on the jack's lower quarter.
    freetype::print(face, static_cast<float>(x + kNamePad), static_cast<float>(viewport[3]) - (j.y + j.h * 0.75f),
                    "%s", name.c_str());
    glColor3f(1, 1, 1);
}

} // namespace

void draw_jack(const Jack& jack, JackLook look)
{
    const Box b = jack_box(jack);
    switch (look) {
    case JackLook::free:
        outline(b, 0.38f, 0.38f, 0.42f);
        break;
    case JackLook::plugged:
        fill_box(static_cast<int>(b.x + kPlugInset), static_cast<int>(b.y + kPlugInset),
                 static_cast<int>(b.w - 2 * kPlugInset), static_cast<int>(b.h - 2 * kPlugInset), 0.95f, 0.8f, 0.3f,
                 1.0f);
        outline(b, 0.95f, 0.8f, 0.3f);
        break;
    case JackLook::output:
    case JackLook::offered:
        outline(b, 0.9f, 0.75f, 0.25f);
        break;
    }
}

void draw_jack_names(const GENERATOR_GUI& scene, const std::vector<Jack>& jacks)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<float> rooms;
    for (const Jack& jack : jacks) {
        // A name the window's edge would cut is shortened from its end instead, so that it still reads.
        const Box j = jack_box(jack);
        const float to_edge = jack.input ? j.x : static_cast<float>(viewport[2]) - (j.x + j.w);
        rooms.push_back(std::min(room_beside(scene, jack), to_edge - 2 * kNameGap));
    }
    // One size for the panel, the largest in which every name fits.
    const int font = FONTS.font_count > kNameFont ? kNameFont : 0;
    const freetype::font_data* face = nullptr;
    for (int size : kNameSizes) {
        face = &FONTS.get_Font(font, size);
        bool all_fit = true;
        for (std::size_t i = 0; i < jacks.size(); i++)
            all_fit = all_fit && static_cast<float>(label_width(*face, port_word(jacks[i]))) <= rooms[i];
        if (all_fit)
            break;
    }
    for (std::size_t i = 0; i < jacks.size(); i++)
        draw_name(jacks[i], *face, port_word(jacks[i]), rooms[i]);
}
