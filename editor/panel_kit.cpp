#include "editor/panel_kit.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "engine/numeric.h"

namespace {

bool within(float v, float low, float high) { return v >= low && v < high; }

// The shared steps of the fine and volume rules above 0.1, from the highest range down.
float coarse_steps(float v, float sign)
{
    if (within(v, 50, 22050))
        v += sign * 1.0f;
    if (within(v, 20, 50))
        v += sign * 0.5f;
    if (within(v, 10, 20))
        v += sign * 0.025f;
    if (within(v, 1, 10))
        v += sign * 0.0125f;
    return v;
}

float floored(float v) { return static_cast<double>(v) <= 0.001 ? 0.001f : v; }

float speed_steps(float s, float sign)
{
    const auto a = [&s] { return std::fabs(s); };
    if (within(a(), 50, 22050))
        s += sign * 1.0f;
    if (within(a(), 20, 50))
        s += sign * 0.5f;
    if (within(a(), 10, 20))
        s += sign * 0.025f;
    if (within(a(), 1, 10))
        s += sign * 0.0125f;
    if (static_cast<double>(a()) > 0.1 && a() < 1)
        s += sign * 0.00625f;
    return s + sign * 0.003125f;
}

SPRITE* sprite_named(const OBJET& panel, const char* short_name) { return panel.get_SPRITE_by_name(short_name); }

} // namespace

float fine_step_up(float v)
{
    v = coarse_steps(v, 1);
    if (static_cast<double>(v) > 0.1 && v < 1)
        v += 0.00625f;
    if (static_cast<double>(v) > 0.00001 && static_cast<double>(v) < 0.1)
        v += 0.003125f;
    return floored(v);
}

float fine_step_down(float v)
{
    v = coarse_steps(v, -1);
    if (static_cast<double>(v) > 0.1 && v < 1)
        v -= 0.00625f;
    if (static_cast<double>(v) > 0.01 && static_cast<double>(v) < 0.1)
        v -= 0.003125f;
    return floored(v);
}

float volume_step_up(float v)
{
    v = coarse_steps(v, 1);
    if (static_cast<double>(v) >= 0.1 && v < 1)
        v += 0.00625f;
    if (static_cast<double>(v) >= 0.001 && static_cast<double>(v) < 0.1)
        v += 0.003125f;
    return v == 0 ? 0.01f : v;
}

float volume_step_down(float v)
{
    v = coarse_steps(v, -1);
    if (static_cast<double>(v) >= 0.1 && v < 1)
        v -= 0.00625f;
    if (static_cast<double>(v) > 0.01 && static_cast<double>(v) < 0.1)
        v -= 0.003125f;
    return static_cast<double>(v) < 0.01 ? 0.0f : v;
}

float speed_step_up(float s) { return speed_steps(s, 1); }

float speed_step_down(float s) { return speed_steps(s, -1); }

float phase_step(float v, bool down)
{
    v += down ? -1.0f : 1.0f;
    return static_cast<float>(trunc_i32(v) % 360);
}

void name_picture(OBJET& panel, const char* pattern)
{
    char picture[kNameSize];
    std::snprintf(picture, sizeof picture, pattern, panel.name);
    panel.set_sprite_NAME(picture);
}

bool read_terminal_word(std::string& word)
{
    word.clear();
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            word.push_back(c);
        else if (!word.empty())
            return true;
    }
    return !word.empty();
}

void load_views(OBJET& panel, const char* back, const char* front)
{
    panel.current = &panel.back_children;
    panel.load_RC(back);
    panel.current = &panel.children;
    panel.load_RC(front);
}

void show(OBJET& panel, const char* label, const char* format, ...)
{
    auto* l = dynamic_cast<LABEL*>(sprite_named(panel, label));
    if (!l)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(l->caption, sizeof l->caption, format, args);
    va_end(args);
}

void show_picture(OBJET& panel, const char* sprite, const char* format, ...)
{
    SPRITE* s = sprite_named(panel, sprite);
    if (!s)
        return;
    char picture[kNameSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(picture, sizeof picture, format, args);
    va_end(args);
    s->set_sprite_NAME(picture);
}

BUTTON* button_named(const OBJET& panel, const char* short_name)
{
    return dynamic_cast<BUTTON*>(sprite_named(panel, short_name));
}

int pressed_state(const OBJET& panel, const char* button)
{
    const BUTTON* b = button_named(panel, button);
    return b && b->state != 0 ? 1 : 0;
}

void set_angle(OBJET& panel, const char* slider, float value)
{
    if (SPRITE* s = sprite_named(panel, slider))
        s->angle = trunc_i32(value);
}

void redraw_all(OBJET& panel)
{
    panel.toggle_all_draw_flag(1);
    panel.OBJET::evolue();
}

const char* target_name(const MESSAGE& m) { return m.target ? m.target->NAME : ""; }

bool is_release(const MESSAGE& m) { return m.kind == 1 && m.event.type == SDL_MOUSEBUTTONUP; }

int button_of(const MESSAGE& m) { return m.event.button.button; }

bool targets(const MESSAGE& m, const char* word) { return std::strstr(target_name(m), word) != nullptr; }

bool is_drag(const MESSAGE& m, const char* word, bool& down)
{
    if (m.kind != 0 || !targets(m, "SLD") || !targets(m, word) || !std::strstr(m.text, "SLD_"))
        return false;
    down = std::strstr(m.text, "SLD_DOWN") != nullptr;
    return down || std::strstr(m.text, "SLD_UP") != nullptr;
}
