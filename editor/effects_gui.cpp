#include "editor/effects_gui.h"

#include <algorithm>
#include <cmath>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/numeric.h"

namespace {

// More than a float's relative rounding (6e-8): the hertz the phaser gives back are a float's.
constexpr double kFloatRounding = 1e-6;

// A level's knob: 0 to high in hundredths; a drag down the knob turns it up, as the other panels' do.
void level_drag(float& field, bool down, float low, float high)
{
    edit(field, [&](float v) { return grid_step(v, down, kLevelSteps, low, high); });
}

// The panel's picture name and its two views, loaded.
void open_views(OBJET& panel, const char* pattern, const char* back, const char* front)
{
    name_picture(panel, pattern);
    load_views(panel, back, front);
}

// The module's name shown and the whole view drawn, once the controls show the module.
void shown_whole(OBJET& panel, const char* name)
{
    show_name(panel, name);
    redraw_all(panel);
}

// A frame of an effect's panel: in the front view its messages handled and its readouts refreshed, then
// the name and the toolkit's step.
template <class HANDLE, class REFRESH>
int step_effect(OBJET& panel, const char* name, HANDLE handle, REFRESH refresh)
{
    if (panel.view_mode == 1) {
        walk_messages(panel, handle);
        refresh();
    }
    show_name(panel, name);
    panel.OBJET::evolue();
    return 0;
}

} // namespace

float grid_step(float v, bool up, float steps, float low, float high)
{
    const float moved = std::round(v * steps + (up ? 1.0f : -1.0f)) / steps;
    return std::clamp(moved, low, high);
}

char vowel_letter(float vowel) { return "aeiou"[std::clamp(trunc_i32(vowel), 0, kVowels - 1)]; }

double decade_step(double v, bool up, double low, double high)
{
    v = std::clamp(v, low, high);
    // Just below a decade's first value lies the decade under it; a value a float's rounding away from the
    // first value counts as that value.
    const double step =
        std::pow(10.0, std::floor(std::log10(v * (up ? 1.0 + kFloatRounding : 1.0 - kFloatRounding))) - 1.0);
    return std::clamp(std::round((v + (up ? step : -step)) / step) * step, low, high);
}

FORMANT_VCF_GUI::FORMANT_VCF_GUI(FORMANT_PCF* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    open_views(*this, "FORMANT_VCF_%s", "RC/BACK_FORMANT.RC", "RC/FORMANT.RC");
    set_angle(*this, "SLD_VOWEL", module->vowel * kVowelSteps);
    set_angle(*this, "SLD_MIX", module->mix * kLevelSteps);
    show_switch(*this, "POWER", load_shared(module->power));
    show_switch(*this, "BYPASS", load_shared(module->bypass));
    refresh();
    shown_whole(*this, module->name);
}

void FORMANT_VCF_GUI::refresh()
{
    show(*this, "LABEL_VOWEL", "%c", vowel_letter(load_shared(module->vowel)));
    show_number(*this, "LABEL_MIX", load_shared(module->mix), 2);
}

int FORMANT_VCF_GUI::evolue()
{
    return step_effect(
        *this, module->name,
        [this](const MESSAGE& m) {
            bool down;
            if (is_drag(m, "VOWEL", down))
                edit(module->vowel, [down](float v) { return grid_step(v, down, kVowelSteps, 0, kVowels - 1); });
            else if (is_drag(m, "MIX", down))
                level_drag(module->mix, down, 0, 1);
            else if (is_release(m) && targets(m, "POWER"))
                store_edit(module->power, pressed_state(*this, "POWER"));
            else if (is_release(m) && targets(m, "BYPASS"))
                store_edit(module->bypass, pressed_state(*this, "BYPASS"));
        },
        [this] { refresh(); });
}

PHASER_GUI::PHASER_GUI(PHASER* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    open_views(*this, "PHASER_%s", "RC/BACK_PHASER.RC", "RC/PHASER.RC");
    set_angle(*this, "SLD_RATE", static_cast<float>(module->rate() * kLevelSteps));
    set_angle(*this, "SLD_MIN", static_cast<float>(module->min_hz()));
    set_angle(*this, "SLD_MAX", static_cast<float>(module->max_hz()));
    set_angle(*this, "SLD_FEEDBACK", module->feedback * kLevelSteps);
    set_angle(*this, "SLD_DEPTH", module->depth * kLevelSteps);
    show_switch(*this, "BYPASS", load_shared(module->bypass));
    refresh();
    shown_whole(*this, module->name);
}

void PHASER_GUI::refresh()
{
    show_number(*this, "LABEL_RATE", module->rate());
    show_number(*this, "LABEL_MIN", module->min_hz());
    show_number(*this, "LABEL_MAX", module->max_hz());
    show_number(*this, "LABEL_FEEDBACK", load_shared(module->feedback), 2);
    show_number(*this, "LABEL_DEPTH", load_shared(module->depth), 2);
}

int PHASER_GUI::evolue()
{
    return step_effect(
        *this, module->name,
        [this](const MESSAGE& m) {
            bool down;
            if (is_drag(m, "RATE", down))
                module->set_rate(decade_step(module->rate(), down, kLowestRate, kHighestRate));
            else if (is_drag(m, "MIN", down))
                module->set_min(decade_step(module->min_hz(), down, kLowestSweep, kHighestSweep));
            else if (is_drag(m, "MAX", down))
                module->set_max(decade_step(module->max_hz(), down, kLowestSweep, kHighestSweep));
            else if (is_drag(m, "FEEDBACK", down))
                level_drag(module->feedback, down, -kMostPhaserFeedback, kMostPhaserFeedback);
            else if (is_drag(m, "DEPTH", down))
                level_drag(module->depth, down, 0, 1);
            else if (is_release(m) && targets(m, "BYPASS"))
                store_edit(module->bypass, pressed_state(*this, "BYPASS"));
        },
        [this] { refresh(); });
}

DELAY_GUI::DELAY_GUI(SFX_DELAY* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    open_views(*this, "DELAY_%s", "RC/BACK_DELAY.RC", "RC/DELAY.RC");
    set_angle(*this, "SLD_TIME", module->time);
    set_angle(*this, "SLD_FEEDBACK", module->feedback * kLevelSteps);
    set_angle(*this, "SLD_MIX", module->mix * kLevelSteps);
    refresh();
    shown_whole(*this, module->name);
}

void DELAY_GUI::refresh()
{
    show_number(*this, "LABEL_TIME", module->time);
    show_number(*this, "LABEL_FEEDBACK", load_shared(module->feedback), 2);
    show_number(*this, "LABEL_MIX", load_shared(module->mix), 2);
}

int DELAY_GUI::evolue()
{
    return step_effect(
        *this, module->name,
        [this](const MESSAGE& m) {
            bool down;
            // A new time starts a silent ring of that length: the echoes held so far end.
            if (is_drag(m, "TIME", down))
                module->set_time(
                    static_cast<float>(decade_step(module->time, down, kDelayShortestMs, kDelayLongestMs)));
            else if (is_drag(m, "FEEDBACK", down))
                level_drag(module->feedback, down, 0, kDelayMostFeedback);
            else if (is_drag(m, "MIX", down))
                level_drag(module->mix, down, 0, 1);
        },
        [this] { refresh(); });
}
