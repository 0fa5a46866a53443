#include "host/midi_learn_view.h"

#include <cmath>
#include <vector>

#include "editor/effects_gui.h"
#include "editor/pump.h"
#include "editor/seq_gui.h"
#include "editor/sound_gui.h"
#include "editor/values_gui.h"
#include "editor/window_text.h"
#include "engine/delay.h"
#include "engine/formant.h"
#include "engine/mixer_values.h"
#include "engine/numeric.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "host/midi_control.h"

namespace {

// A panel's widget and the patch key it edits. A knob's picture turns angle_per_unit degrees per unit of the
// field, as the panel sets it when built.
struct Widget {
    std::string name;
    std::string key;
    float angle_per_unit;
    // A button's caption on its left: the tag stands left of the caption instead of hiding it.
    float caption_width = 0;
    // A knob whose field is not the value it shows (the phaser's sweep): its angle as the panel sets it.
    float (*shown_angle)(OBJET& panel) = nullptr;
};

const std::vector<Widget> kVcoWidgets = {{"SLD_FREQUENCE", "FREQ", 1},
                                         {"SLD_VOLUME", "AMOUNT", 1},
                                         {"SLD_PHASE", "PHASE", 1},
                                         {"SLD_PWM", "PWM", 1},
                                         {"POWER", "POWER", 0}};
const std::vector<Widget> kVcaWidgets = {{"SLD_ATTACK", "ATTACK", 1},
                                         {"SLD_DECAY", "DECAY", 1},
                                         {"SLD_SUSTAIN", "SUSTAIN", 100},
                                         {"SLD_RELEASE", "RELEASE", 1},
                                         {"POWER", "BYPASS", 0, 24}};
const std::vector<Widget> kVcfWidgets = {{"SLD_HICUTOFF", "HICUT", 1}, {"SLD_GAIN", "GAIN", 1},
                                         {"SLD_QRATIO", "Q", 1},       {"SLD_LEVEL", "AMOUNT", 1},
                                         {"POWER", "POWER", 0},         {"BYPASS", "BYPASS", 0}};
const std::vector<Widget> kSamplerWidgets = {{"SLD_FREQUENCE", "SPEED", 1},
                                             {"SLD_VOLUME", "VOLUME", 1},
                                             {"SLD_PHASE", "OFFSET", 1},
                                             {"POWER", "POWER", 0}};
const std::vector<Widget> kSequencerWidgets = {{"POWER", "PLAYING", 0}};
const std::vector<Widget> kFormantWidgets = {{"SLD_VOWEL", "VOWEL", kVowelSteps},
                                             {"SLD_MIX", "MIX", kLevelSteps},
                                             {"POWER", "POWER", 0},
                                             {"BYPASS", "BYPASS", 0}};
PHASER& phaser_of(OBJET& panel) { return *dynamic_cast<PHASER_GUI&>(panel).module; }
const std::vector<Widget> kPhaserWidgets = {
    {"SLD_RATE", "RATE", 0, 0, [](OBJET& p) { return static_cast<float>(phaser_of(p).rate() * kLevelSteps); }},
    {"SLD_MIN", "MIN", 0, 0, [](OBJET& p) { return static_cast<float>(phaser_of(p).min_hz()); }},
    {"SLD_MAX", "MAX", 0, 0, [](OBJET& p) { return static_cast<float>(phaser_of(p).max_hz()); }},
    {"SLD_FEEDBACK", "FEEDBACK", kLevelSteps},
    {"SLD_DEPTH", "DEPTH", kLevelSteps},
    {"BYPASS", "BYPASS", 0}};
// The delay's time is no controller's: changing it makes a ring.
const std::vector<Widget> kDelayWidgets = {{"SLD_FEEDBACK", "FEEDBACK", kLevelSteps}, {"SLD_MIX", "MIX", kLevelSteps}};
const std::vector<Widget> kConstanteWidgets = {{"SLD_VALUE", "VALUE", 1}};

// The mixer's channel knobs, SLD_CANAL_1 for V_00 on, and its power.
std::vector<Widget> mixer_widgets()
{
    std::vector<Widget> widgets = {{"POWER", "POWER", 0}};
    for (int i = 0; i < kMixerChannels; i++)
        widgets.push_back({"SLD_CANAL_" + std::to_string(i + 1), mixer_volume_key(i), kMixerDegrees});
    return widgets;
}

// A panel kind's module name and learnable widgets.
struct Kind {
    const char* (*module_of)(OBJET& panel);
    std::vector<Widget> widgets;
};

template <class PANEL>
const char* module_of(OBJET& panel)
{
    const auto* p = dynamic_cast<const PANEL*>(&panel);
    return p ? p->module->name : nullptr;
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {{module_of<VCO_GUI>, kVcoWidgets},
                                          {module_of<VCA_GUI>, kVcaWidgets},
                                          {module_of<VCF_GUI>, kVcfWidgets},
                                          {module_of<SAMPLER_GUI>, kSamplerWidgets},
                                          {module_of<MIXER_GUI>, mixer_widgets()},
                                          {module_of<SEQ_GUI>, kSequencerWidgets},
                                          {module_of<CONSTANTE_GUI>, kConstanteWidgets},
                                          {module_of<FORMANT_VCF_GUI>, kFormantWidgets},
                                          {module_of<PHASER_GUI>, kPhaserWidgets},
                                          {module_of<DELAY_GUI>, kDelayWidgets}};
    return all;
}

// A button's tag stands this far below the button's middle, level with it.
constexpr float kButtonTagDrop = 7;

// One learnable widget the panel shows now.
struct Shown {
    OBJET* panel;
    SPRITE* sprite;
    const Widget* widget;
    LEARNABLE learnable;
};

// The learnable widgets of the panels' views as shown: a reduced view shows none.
std::vector<Shown> shown_widgets(const PanelList& panels)
{
    std::vector<Shown> shown;
    for (OBJET* panel : panels) {
        if (panel->view_mode == 2)
            continue;
        for (const Kind& k : kinds()) {
            const char* module = k.module_of(*panel);
            if (!module)
                continue;
            for (const Widget& w : k.widgets)
                if (SPRITE* s = panel->get_SPRITE_by_name(w.name.c_str()))
                    shown.push_back({panel, s, &w, {module, w.key}});
        }
    }
    return shown;
}

} // namespace

LEARNABLE learnable_at(const PanelList& panels, int x, int y)
{
    // The panels test the pointer's last place, as the pump keeps it.
    mouse_x = x;
    mouse_y = y;
    const std::vector<Shown> shown = shown_widgets(panels);
    for (OBJET* panel : panels)
        if (SPRITE* hit = panel->get_pointed_object())
            for (const Shown& s : shown)
                if (s.sprite == hit)
                    return s.learnable;
    return {};
}

void follow_bound_controls(GENERATOR& patch, const PanelList& panels, const MIDI_LEARN& learn)
{
    for (const Shown& s : shown_widgets(panels)) {
        const int controller = learn.controller_of(s.learnable.module, s.learnable.knob);
        if (controller < 0)
            continue;
        std::vector<std::string> unused;
        const std::vector<MIDI_CONTROL> bound =
            bind_controls(patch, {{controller, s.learnable.module, s.learnable.knob}}, "", &unused);
        if (bound.empty())
            continue;
        if (s.widget->shown_angle) {
            s.sprite->angle = trunc_i32(s.widget->shown_angle(*s.panel));
        } else if (bound[0].knob) {
            s.sprite->angle = static_cast<int>(std::trunc(load_shared(*bound[0].knob) * s.widget->angle_per_unit));
        } else if (bound[0].whole) {
            s.sprite->angle = load_shared(*bound[0].whole);
        } else if (auto* b = dynamic_cast<BUTTON*>(s.sprite)) {
            // A panel reads the state before a click turns it over and stores it: the next click turns the flag.
            b->state = 1 - load_shared(*bound[0].button);
            b->set_sprite_NAME(b->state ? b->on_image : b->off_image);
        }
    }
}

void draw_learn_tags(const PanelList& panels, const MIDI_LEARN& learn, int window_height)
{
    for (const Shown& s : shown_widgets(panels)) {
        const int controller = learn.controller_of(s.learnable.module, s.learnable.knob);
        if (controller < 0)
            continue;
        // Where the panel draws the widget: moved by the panel's place for the drawing, then put back.
        const float x = s.sprite->x, y = s.sprite->y;
        s.sprite->x += s.panel->x;
        s.sprite->y += s.panel->y;
        const DRAWN_RECT r = s.sprite->drawn_rect();
        s.sprite->x = x;
        s.sprite->y = y;
        // On a knob's lower right corner; beside a button, which a tag would hide.
        const bool button = dynamic_cast<BUTTON*>(s.sprite) != nullptr;
        const float right = button ? r.cx - r.half_w - 1 - s.widget->caption_width : r.cx + r.half_w;
        const float bottom = button ? r.cy + kButtonTagDrop : r.cy + r.half_h;
        draw_tag(std::to_string(controller), static_cast<int>(right), static_cast<int>(bottom), window_height);
    }
}
