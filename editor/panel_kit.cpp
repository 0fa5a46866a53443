/*
 * Supplies what the module panels share: drag-step arithmetic, filling of named widgets, reading
 * of queued messages, and fitting of names and numbers to a label's room. Text goes from room_of,
 * which measures the free pixels, through fit_text or fit_number into the label's caption. Room is
 * measured in the view that panel.current points at, so in_every_view switches current for work on
 * several views and puts it back afterwards. The state kept here is the edit listener, through
 * which the header's store_edit sends changed values.
 */
#include "editor/panel_kit.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/numeric.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "gfx/font_engine.h"

namespace {

// The upper bound is left out so that neighbouring ranges do not overlap: 20 belongs to 20..50 and
// not to 10..20.
bool within(float v, float low, float high) { return v >= low && v < high; }

// The shared steps of the fine and volume rules above 0.1, from the highest range down.
float coarse_steps(float v, float sign)
{
    // Each test sees the value the one before it left. Upwards one step is taken, as the higher
    // ranges are already behind; downwards a step over a boundary also takes the lower range's
    // step: 50 becomes 49, then 48.5.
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
    // The size of the speed picks the step and the sign is kept apart, so negative speeds use the
    // same ranges. The lambda reads s afresh, so each test sees the value already moved.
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
    // This smallest step is added in every range: 0.5 going up gains 0.00625 + 0.003125 =
    // 0.009375. It is also what carries a speed through zero to the other sign.
    return s + sign * 0.003125f;
}

SPRITE* sprite_named(const OBJET& panel, const char* short_name) { return panel.get_SPRITE_by_name(short_name); }

// Pixels kept free between a text and what lies right of it (GFX/make_pictures.py draws windows by the same rule).
constexpr int kTextGap = 5;
// Digits enough for any value a knob reaches; wider rooms are left free.
constexpr int kMaxDigits = 6;

// The rows a label's text covers: its baseline lies 6 rows below its y.
float text_top(const LABEL& l) { return l.y + 6 - static_cast<float>(l.size); }
float text_bottom(const LABEL& l) { return l.y + 9; }

// The width of the view shown: its background picture's, or the resource file's; a panel drawn without
// pictures (a test's) has no edge to keep to.
float view_width(const OBJET& panel)
{
    const SPRITE* plate = panel.get_SPRITE_by_name("IMAGE_FOND");
    if (plate && plate->w > 0)
        return plate->w;
    return panel.width > 0 ? panel.width : static_cast<float>(kCaptionSize);
}

std::string as_drawn(std::string text)
{
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Every module name of the patch the editor shows.
void for_each_module_name(const std::function<void(const char*)>& visit)
{
    // Without a patch no name is visited, so show_name then finds no rival for a shortened name.
    if (!gen)
        return;
    const auto each = [&visit](const auto& modules) {
        for (const auto* m : modules)
            visit(m->name);
    };
    each(gen->vcos), each(gen->vcas), each(gen->filters), each(gen->samplers), each(gen->sequencers);
    each(gen->keyboards), each(gen->mixers), each(gen->constantes), each(gen->operations), each(gen->valeurs);
    each(gen->variables), each(gen->sound_outputs), each(gen->generators);
    each(gen->formant_filters), each(gen->phasers), each(gen->delays);
}

void in_every_view(OBJET& panel, ChildList* third, const std::function<void()>& act)
{
    // Widget lookup and room_of work on the current view, so each list is made current in turn;
    // the view shown must be put back or the panel would go on with the last list visited.
    ChildList* shown = panel.current;
    for (ChildList* list : {&panel.children, &panel.back_children, third})
        if (list) {
            panel.current = list;
            act();
        }
    panel.current = shown;
}

// Not owned: a listener must be replaced or set to null here before it is destroyed, as later
// edits are sent through this pointer.
EDIT_LISTENER* listening = nullptr;

} // namespace

void listen_to_edits(EDIT_LISTENER* listener) { listening = listener; }

EDIT_LISTENER* edit_listener() { return listening; }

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
    // From 0.01 down to 0.001 there is no step, so the value rests there: 0.012 goes to 0.008875
    // and stays.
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
    // Zero lies below every range above, so without this a silent knob could not be turned up
    // again.
    return v == 0 ? 0.01f : v;
}

float volume_step_down(float v)
{
    v = coarse_steps(v, -1);
    if (static_cast<double>(v) >= 0.1 && v < 1)
        v -= 0.00625f;
    if (static_cast<double>(v) > 0.01 && static_cast<double>(v) < 0.1)
        v -= 0.003125f;
    // Anything under 0.01 snaps to true silence: 0.012 steps to 0.008875 and becomes 0.
    return static_cast<double>(v) < 0.01 ? 0.0f : v;
}

float speed_step_up(float s) { return speed_steps(s, 1); }

float speed_step_down(float s) { return speed_steps(s, -1); }

int cutoff_step_down(int h)
{
    // The ranges are tested from the top on the value already lowered, so crossing a boundary
    // takes two steps: 1000 becomes 975, then 965. The first range reaches to 12000, beyond what
    // stepping up from 9900 gives, so higher values can still come down. 1 is the lowest value
    // reached.
    if (h > 4999 && h <= 12000)
        h -= 100;
    if (h > 2499 && h <= 4999)
        h -= 50;
    if (h > 999 && h <= 2499)
        h -= 25;
    if (h > 99 && h <= 999)
        h -= 10;
    if (h > 9 && h <= 99)
        h -= 2;
    if (h > 1 && h <= 9)
        h -= 1;
    return h;
}

int cutoff_step_up(int h)
{
    // Going up, a value that enters a higher range has already passed that range's test, so one
    // call makes one step: 4999 becomes 5049. At 10000 no range applies and the value stays, as
    // does 0.
    if (h > 4999 && h <= 9999)
        h += 100;
    if (h > 2499 && h <= 4999)
        h += 50;
    if (h > 999 && h <= 2499)
        h += 25;
    if (h > 99 && h <= 999)
        h += 10;
    if (h > 9 && h <= 99)
        h += 2;
    if (h > 0 && h <= 9)
        h += 1;
    return h;
}

float phase_step(float v, bool down)
{
    v += down ? -1.0f : 1.0f;
    // The remainder keeps its sign, so both directions wrap to 0: 359 + 1 and -359 - 1 each give
    // 0. Any fraction of a degree is dropped.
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
    // Reading one byte at a time takes nothing past the blank that ends the word, so later input
    // is left for the next reader. Leading blanks are skipped, and a word cut off by the end of
    // input still counts.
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

void show_switch(OBJET& panel, const char* button, int flag, ChildList* third)
{
    in_every_view(panel, third, [&] {
        if (BUTTON* b = button_named(panel, button)) {
            // A flag of 1 gives state 0 and the off picture, a flag of 0 gives state 1 and the on
            // picture.
            b->state = flag ? 0 : 1;
            b->set_sprite_NAME(b->state ? b->on_image : b->off_image);
        }
    });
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
    // The qualified call runs the base class's step even where the panel overrides evolue, so a
    // panel's own evolue can call this without entering itself again.
    panel.OBJET::evolue();
}

const char* target_name(const MESSAGE& m) { return m.target ? m.target->NAME : ""; }

bool is_release(const MESSAGE& m) { return m.kind == 1 && m.event.type == SDL_MOUSEBUTTONUP; }

int button_of(const MESSAGE& m) { return m.event.button.button; }

bool targets(const MESSAGE& m, const char* word) { return std::strstr(target_name(m), word) != nullptr; }

bool is_drag(const MESSAGE& m, const char* word, bool& down)
{
    // down is left untouched when this test fails, so callers may read it only after a true
    // result.
    if (m.kind != 0 || !targets(m, "SLD") || !targets(m, word) || !std::strstr(m.text, "SLD_"))
        return false;
    down = std::strstr(m.text, "SLD_DOWN") != nullptr;
    return down || std::strstr(m.text, "SLD_UP") != nullptr;
}

int text_width(const LABEL& label, const char* text)
{
    const freetype::font_data& font = FONTS.get_Font(label.font, label.size);
    if (font.texture != 0)
        return freetype::text_width(font, text);
    // No font loaded (a panel built without a window): about the mono font's digits.
    return static_cast<int>(std::strlen(text)) * (label.size * 4 / 5);
}

int room_of(const OBJET& panel, const LABEL& label)
{
    // Starts from the view's right edge and moves left to the nearest widget whose rows overlap
    // the label's. In a view 200 wide, a label at x 20 has 175 pixels; a widget at x 90 in its row
    // leaves 65. Backgrounds are passed over, since they lie under everything.
    float right = view_width(panel) - kTextGap;
    for (const auto& child : *panel.current) {
        const SPRITE* c = child.get();
        if (c == &label || std::strstr(c->NAME, "FOND") || c->x <= label.x)
            continue;
        const auto* l = dynamic_cast<const LABEL*>(c);
        const float top = l ? text_top(*l) : c->y, bottom = l ? text_bottom(*l) : c->y + std::max(c->h, 1.0f);
        if (top < text_bottom(label) && bottom > text_top(label))
            right = std::min(right, c->x - kTextGap);
    }
    return std::max(0, static_cast<int>(right - label.x));
}

std::string fit_text(const LABEL& label, const char* text, int width, const TakenBy& taken)
{
    const std::string whole = text;
    // Widths are measured with underscores as spaces, but the text returned keeps its underscores.
    if (text_width(label, as_drawn(whole).c_str()) <= width)
        return whole;
    std::string fallback;
    // A third of what is kept is the head; then, where that cut would look like another text, any cut.
    for (const bool any_cut : {false, true})
        for (std::size_t keep = whole.size() - 1; keep > 0; keep--)
            for (std::size_t head = any_cut ? 0 : keep / 3; head <= (any_cut ? keep : keep / 3); head++) {
                const std::string front = whole.substr(0, head), back = whole.substr(whole.size() - (keep - head));
                const std::string shortened = front + "..." + back;
                if (text_width(label, as_drawn(shortened).c_str()) > width)
                    continue;
                if (!taken || !taken(front, back))
                    return shortened;
                if (fallback.empty())
                    fallback = shortened;
            }
    // Texts so alike that no cut the room allows tells them apart keep the first cut that fits.
    return fallback.empty() ? "..." : fallback;
}

std::string fit_number(double v, int chars, int decimals)
{
    char text[64];
    // Decimals are given up one at a time until the text fits: 1234.56 in 6 characters becomes
    // 1234.6.
    for (int d = decimals; d >= 0; d--) {
        std::snprintf(text, sizeof text, "%.*f", d, v);
        std::string s = text;
        // Trailing zeros tell nothing: one is kept after the point.
        while (d > 1 && s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.')
            s.pop_back();
        if (static_cast<int>(s.size()) <= chars)
            return s;
        const std::size_t zero = s[0] == '-' ? 1 : 0;
        // Dropping the leading zero may save a decimal: 0.125 in 4 characters becomes .125, and a
        // minus sign stays in front.
        if (d > 0 && s.compare(zero, 2, "0.") == 0 && static_cast<int>(s.size()) - 1 <= chars)
            return s.erase(zero, 1);
    }
    // Last resort for large values: 123456 in 5 characters becomes 1e+05. If that is too long as
    // well, the room is filled with "#", at least one.
    std::snprintf(text, sizeof text, "%.0e", v);
    return static_cast<int>(std::strlen(text)) <= chars ? text : std::string(static_cast<std::size_t>(std::max(chars, 1)), '#');
}

std::string note_name(int octave, int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Entry k of the note table sounds MIDI note k + 11, and MIDI note 60 is C4.
    const int midi = octave * 12 + note + 11;
    // Octave 4, note 1 gives 48 + 1 + 11 = 60, and 60 / 12 - 1 = 4, so C4. Division truncates
    // towards zero, so a negative number is lowered by 11 first to round down: -1 is B-2.
    const int octave_of_name = (midi >= 0 ? midi / 12 : (midi - 11) / 12) - 1;
    return names[((midi % 12) + 12) % 12] + std::to_string(octave_of_name);
}

int digits_room(const OBJET& panel, const LABEL& label)
{
    // Room for 65 pixels and digits 8 wide would hold 8, which is cut to 6. The lower bound of 1
    // keeps a zero width from dividing.
    return std::min(kMaxDigits, room_of(panel, label) / std::max(1, text_width(label, "0")));
}

void show_number(LABEL& label, double v, int digits, int decimals)
{
    copy_name(label.caption, fit_number(v, digits, decimals).c_str());
}

void show_number(OBJET& panel, const char* label, double v, int decimals)
{
    if (auto* l = dynamic_cast<LABEL*>(sprite_named(panel, label)))
        show_number(*l, v, digits_room(panel, *l), decimals);
}

void show_fitted(OBJET& panel, const char* label, const char* text)
{
    if (auto* l = dynamic_cast<LABEL*>(sprite_named(panel, label)))
        copy_name(l->caption, fit_text(*l, text, room_of(panel, *l)).c_str());
}

void show_in_views(OBJET& panel, const char* label, const char* text, ChildList* third)
{
    in_every_view(panel, third, [&] { show_fitted(panel, label, text); });
}

std::string spaced_name(const char* name)
{
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '_', ' ');
    return shown;
}

void show_name(OBJET& panel, const char* name, ChildList* third)
{
    const std::string shown = spaced_name(name);
    // Another module whose name has the same head and tail would look the same shortened.
    const TakenBy taken = [&shown](const std::string& head, const std::string& tail) {
        bool shared = false;
        for_each_module_name([&](const char* other_name) {
            const std::string other = spaced_name(other_name);
            const std::size_t n = other.size();
            // The other name must be longer than head and tail together, so that the dots would
            // hide part of it too. With "bas" and "one" kept, "bass left one" and "bass right one"
            // look alike, and the cut counts as taken. A name equal to this one is not a rival,
            // which also lets the module's own entry pass.
            shared |= other != shown && n > head.size() + tail.size() && other.compare(0, head.size(), head) == 0 &&
                      other.compare(n - tail.size(), tail.size(), tail) == 0;
        });
        return shared;
    };
    in_every_view(panel, third, [&] {
        // The panels show their names in every frame; the room and the other names stay while a panel lives.
        if (auto* l = dynamic_cast<LABEL*>(sprite_named(panel, "label_NAME")); l && l->fitted_from != shown) {
            // Each view's label is fitted on its own, as its room may differ; fitted_from holds
            // the full name, so a renamed module is fitted again.
            copy_name(l->caption, fit_text(*l, shown.c_str(), room_of(panel, *l), taken).c_str());
            l->fitted_from = shown;
        }
    });
}
