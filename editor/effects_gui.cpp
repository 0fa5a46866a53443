#include "editor/effects_gui.h"

#include <algorithm>
#include <cmath>

#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/numeric.h"

namespace {

// The knobs' ranges: the vowel filter's and the delay's as the patch file bounds them, the phaser's sweep
// from a slow drift to a fast warble and over the audible band.
constexpr double kLowestRate = 0.01, kHighestRate = 20.0;
constexpr double kLowestSweep = 10.0, kHighestSweep = 22050.0;
constexpr float kMostPhaserFeedback = 0.99f;
// Drag steps per unit: a vowel every 20, a level in hundredths.
constexpr float kVowelSteps = 20.0f;
constexpr float kLevelSteps = 100.0f;

// One drag step on a grid of 1/steps units, kept within low to high.
float grid_step(float v, bool up, float steps, float low, float high)
{
    const float moved = std::round(v * steps + (up ? 1.0f : -1.0f)) / steps;
    return std::clamp(moved, low, high);
}

// A level's knob: 0 to high in hundredths; a drag down the knob turns it up, as the other panels' do.
void level_drag(float& field, bool down, float low, float high)
{
    edit(field, [&](float v) { return grid_step(v, down, kLevelSteps, low, high); });
}

} // namespace

char vowel_letter(float vowel) { return "aeiou"[std::clamp(trunc_i32(vowel), 0, kVowels - 1)]; }

double decade_step(double v, bool up, double low, double high)
{
    v = std::clamp(v, low, high);
    // Just below a decade's first value lies the decade under it.
    const double step = std::pow(10.0, std::floor(std::log10(up ? v : v * (1.0 - 1e-9))) - 1.0);
    return std::clamp(std::round((v + (up ? step : -step)) / step) * step, low, high);
}

FORMANT_VCF_GUI::FORMANT_VCF_GUI(FORMANT_PCF* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "FORMANT_VCF_%s");
    load_views(*this, "RC/BACK_FORMANT.RC", "RC/FORMANT.RC");
    set_angle(*this, "SLD_VOWEL", module->vowel * kVowelSteps);
    set_angle(*this, "SLD_MIX", module->mix * kLevelSteps);
    hold_inverse(*this, "POWER", module->power);
    hold_inverse(*this, "BYPASS", module->bypass);
    refresh();
    show_name(*this, module->name);
    redraw_all(*this);
}

void FORMANT_VCF_GUI::refresh()
{
    show(*this, "LABEL_VOWEL", "%c", vowel_letter(load_shared(module->vowel)));
    show_number(*this, "LABEL_MIX", load_shared(module->mix), 2);
}

int FORMANT_VCF_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            bool down;
            if (is_drag(m, "VOWEL", down))
                edit(module->vowel, [down](float v) { return grid_step(v, down, kVowelSteps, 0, kVowels - 1); });
            else if (is_drag(m, "MIX", down))
                level_drag(module->mix, down, 0, 1);
            else if (is_release(m) && targets(m, "POWER"))
                store_shared(module->power, pressed_state(*this, "POWER"));
            else if (is_release(m) && targets(m, "BYPASS"))
                store_shared(module->bypass, pressed_state(*this, "BYPASS"));
        });
        refresh();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

PHASER_GUI::PHASER_GUI(PHASER* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "PHASER_%s");
    load_views(*this, "RC/BACK_PHASER.RC", "RC/PHASER.RC");
    set_angle(*this, "SLD_RATE", static_cast<float>(module->rate() * kLevelSteps));
    set_angle(*this, "SLD_MIN", static_cast<float>(module->min_hz()));
    set_angle(*this, "SLD_MAX", static_cast<float>(module->max_hz()));
    set_angle(*this, "SLD_FEEDBACK", module->feedback * kLevelSteps);
    set_angle(*this, "SLD_DEPTH", module->depth * kLevelSteps);
    hold_inverse(*this, "BYPASS", module->bypass);
    refresh();
    show_name(*this, module->name);
    redraw_all(*this);
}

void PHASER_GUI::refresh()
{
    show_number(*this, "LABEL_RATE", module->rate(), 2);
    show_number(*this, "LABEL_MIN", module->min_hz(), 1);
    show_number(*this, "LABEL_MAX", module->max_hz(), 1);
    show_number(*this, "LABEL_FEEDBACK", load_shared(module->feedback), 2);
    show_number(*this, "LABEL_DEPTH", load_shared(module->depth), 2);
}

int PHASER_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            static const struct {
                const char* knob;
                double (PHASER::*hz)() const;
                void (PHASER::*set)(double);
                double low, high;
            } sweeps[] = {{"RATE", &PHASER::rate, &PHASER::set_rate, kLowestRate, kHighestRate},
                          {"MIN", &PHASER::min_hz, &PHASER::set_min, kLowestSweep, kHighestSweep},
                          {"MAX", &PHASER::max_hz, &PHASER::set_max, kLowestSweep, kHighestSweep}};
            bool down;
            for (const auto& s : sweeps)
                if (is_drag(m, s.knob, down))
                    (module->*s.set)(decade_step((module->*s.hz)(), down, s.low, s.high));
            if (is_drag(m, "FEEDBACK", down))
                level_drag(module->feedback, down, -kMostPhaserFeedback, kMostPhaserFeedback);
            else if (is_drag(m, "DEPTH", down))
                level_drag(module->depth, down, 0, 1);
            else if (is_release(m) && targets(m, "BYPASS"))
                store_shared(module->bypass, pressed_state(*this, "BYPASS"));
        });
        refresh();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

DELAY_GUI::DELAY_GUI(SFX_DELAY* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "DELAY_%s");
    load_views(*this, "RC/BACK_DELAY.RC", "RC/DELAY.RC");
    set_angle(*this, "SLD_TIME", module->time);
    set_angle(*this, "SLD_FEEDBACK", module->feedback * kLevelSteps);
    set_angle(*this, "SLD_MIX", module->mix * kLevelSteps);
    refresh();
    show_name(*this, module->name);
    redraw_all(*this);
}

void DELAY_GUI::refresh()
{
    show_number(*this, "LABEL_TIME", module->time, 1);
    show_number(*this, "LABEL_FEEDBACK", load_shared(module->feedback), 2);
    show_number(*this, "LABEL_MIX", load_shared(module->mix), 2);
}

int DELAY_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            bool down;
            // A new time starts a silent ring of that length: the echoes held so far end.
            if (is_drag(m, "TIME", down))
                module->set_time(static_cast<float>(decade_step(module->time, down, kDelayShortestMs, kDelayLongestMs)));
            else if (is_drag(m, "FEEDBACK", down))
                level_drag(module->feedback, down, 0, kDelayMostFeedback);
            else if (is_drag(m, "MIX", down))
                level_drag(module->mix, down, 0, 1);
        });
        refresh();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}
