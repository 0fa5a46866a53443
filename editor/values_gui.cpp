/*
 * Gives small value modules, the note keyboard and the mixer their panels. Constructors load the
 * views and set the widgets from the module; evolue then runs the panel, and in view mode 1 it
 * takes clicks and drags and shows the module's present values. Output, value display and variable
 * panels write nothing to their module, while the others edit it through shared fields. The
 * keyboard also drives the NOTE_KEYS object from computer_keys, and the mixer reads its volume
 * knobs and mute buttons directly instead of waiting for messages.
 */
#include "editor/values_gui.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "editor/note_keys.h"
#include "engine/mixer_values.h"
#include "engine/sequencer.h"

namespace {

constexpr int kMixerColumns = 3;
// The division has to come out even, so kMixerChannels must be a multiple of kMixerColumns; a
// remainder would leave strips for which add_strip is not called.
constexpr int kMixerRows = kMixerChannels / kMixerColumns;

// Codes count from 1, so code 1 reads words[0] and code 17 words[16]. The limit 17 is repeated in
// show_type and in the click handler, and a new word has to raise it there as well.
const char* operation_word(int code)
{
    // What the engine computes, a being IN2 and b IN1; codes 6, 8 and 10 are not the bitwise words they
    // were once named by.
    static const char* const words[] = {"addition", "soustraction", "division", "multiplication",
                                        "and",      "a&1 if b=0",   "or",       "a|1 if b=0",
                                        "not",      "a||b",         "==",       "!=",
                                        ">",        "<",            ">=",       "<=",
                                        "Switch"};
    // A code the operations do not know leaves the output as it was.
    return code >= 1 && code <= 17 ? words[code - 1] : "none";
}

} // namespace

SOUND_OUTPUT_GUI::SOUND_OUTPUT_GUI(SOUND_OUTPUT* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "VARIABLE_%s");
    load_views(*this, "RC/BACK_SOUND_OUTPUT.RC", "RC/SOUND_OUTPUT.RC");
    show_name(*this, module->name);
}

int SOUND_OUTPUT_GUI::evolue()
{
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

VALEUR_GUI::VALEUR_GUI(VALEUR* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "VAL_%s");
    load_views(*this, "RC/BACK_AFFICHAGE.RC", "RC/AFFICHAGE.RC");
    show_name(*this, module->name);
}

int VALEUR_GUI::evolue()
{
    if (view_mode == 1) {
        // The number and the lamp come from two different fields: the label prints shown, while
        // the lamp lights for a value other than 0, negative ones included.
        show_number(*this, "LABEL_CST_VALUE", load_shared(module->shown));
        show_picture(*this, "LAMPE", "%s", load_shared(module->value) != 0 ? "CHK_1_ON" : "CHK_1_OFF");
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

CONSTANTE_GUI::CONSTANTE_GUI(CONSTANTE* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "CONSTANTE_%s");
    load_views(*this, "RC/BACK_CONSTANTE.RC", "RC/CONSTANTE.RC");
    set_angle(*this, "SLD_VALUE", module->constant);
    show_number(*this, "LABEL_CST_VALUE", module->constant);
    show_name(*this, module->name);
}

int CONSTANTE_GUI::evolue()
{
    if (view_mode == 1) {
        // The knob moves the constant by a fine step and the two buttons by a whole 1.0, with no
        // limit applied to the buttons here. One message takes at most one of the three branches.
        walk_messages(*this, [this](const MESSAGE& m) {
            bool down;
            if (is_drag(m, "SLD_VALUE", down))
                edit(module->constant, [down](float v) { return down ? fine_step_up(v) : fine_step_down(v); });
            else if (is_release(m) && targets(m, "BUTTON_OCT_UP"))
                edit(module->constant, [](float v) { return v + 1.0f; });
            else if (is_release(m) && targets(m, "BUTTON_OCT_DOWN"))
                edit(module->constant, [](float v) { return v - 1.0f; });
        });
        show_number(*this, "LABEL_CST_VALUE", load_shared(module->constant));
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

VARIABLE_GUI::VARIABLE_GUI(VARIABLE* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "VARIABLE_%s");
    load_views(*this, "RC/BACK_VARIABLE.RC", "RC/VARIABLE.RC");
    show_name(*this, module->name);
}

int VARIABLE_GUI::evolue()
{
    if (view_mode == 1)
        show_number(*this, "LABEL_VAR_VALUE", load_shared(module->held));
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

BASIC_OPERATION_GUI::BASIC_OPERATION_GUI(BASIC_OPERATION* m, int x, int y, const char* name)
    : OBJET(x, y, name), module(m)
{
    name_picture(*this, "CONSTANTE_%s");
    load_views(*this, "RC/BACK_OPERATION.RC", "RC/OPERATION.RC");
    show_name(*this, module->name);
    show_type();
}

void BASIC_OPERATION_GUI::show_type()
{
    const int code = load_shared(module->type);
    // An unknown code shows picture 00 together with the word "none". The number is padded to two
    // digits, so code 7 asks for DISP_OPERATION_07.
    show_picture(*this, "TYPE", "DISP_OPERATION_%02d", code >= 1 && code <= 17 ? code : 0);
    show_fitted(*this, "LABEL_OPERATION", operation_word(code));
}

int BASIC_OPERATION_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            if (!is_release(m) || !targets(m, "TYPE"))
                return;
            const int button = button_of(m);
            // The cycle wraps at both ends: 17 steps up to 1, and 1 steps down to 17. A code of 0
            // enters it at 1 or at 17, depending on the button.
            if (button == 1 || button == 4)
                edit(module->type, [](int t) { return t > 16 ? 1 : t + 1; });
            else if (button == 3 || button == 5)
                edit(module->type, [](int t) { return t <= 1 ? 17 : t - 1; });
        });
        show_type();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}
KEYBOARD_GUI::KEYBOARD_GUI(KEYBOARD* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "KEY_%s");
    load_views(*this, "RC/BACK_KEYBOARD.RC", "RC/KEYBOARD.RC");
    show_name(*this, module->name);
    show_switch(*this, "POWER", load_shared(module->power));
    // Pictures count from 1 and octaves from 0, so octave 0 shows LED_NUMERIC_1_1 and octave 7
    // LED_NUMERIC_1_8.
    show_picture(*this, "SPRITE_OCT", "LED_NUMERIC_1_%d", load_shared(module->octave) + 1);
    redraw_all(*this);
}

namespace {

// The note of a drawn key the message aims at, -1 for another widget.
int drawn_key(const MESSAGE& m)
{
    // The text is searched for anywhere in the widget's name, so a prefix before it does no harm;
    // a name ending in NOTE_KEY_12 gives 12.
    const char* key = std::strstr(target_name(m), "NOTE_KEY_");
    return key ? std::atoi(key + std::strlen("NOTE_KEY_")) : -1;
}

} // namespace

int KEYBOARD_GUI::evolue()
{
    NOTE_KEYS& keys = computer_keys();
    if (view_mode == 1)
        walk_messages(*this, [this, &keys](const MESSAGE& m) {
            const bool press = m.kind == 1 && m.event.type == SDL_MOUSEBUTTONDOWN;
            // A right press sends no release: only the left button plays.
            if (press && button_of(m) == 1)
                keys.play(drawn_key(m), true);
            if (!is_release(m))
                return;
            // This runs for a release on other widgets too, with -1 as the note, so the panel
            // relies on play taking that number as no key.
            keys.play(drawn_key(m), false);
            if (targets(m, "LAMP_KEYS"))
                keys.on = !keys.on;
            if (targets(m, "POWER"))
                store_edit(module->power, pressed_state(*this, "POWER"));
            int change = 0;
            if (targets(m, "BUTTON_OCT_UP"))
                change = 1;
            if (targets(m, "BUTTON_OCT_DOWN"))
                change = -1;
            // The octave stays within 0 to 7: a step up from 7 makes 8, stored as 7, and a step
            // down from 0 stays 0. The result of the edit goes on to the computer keys, so they
            // move together with the module.
            if (change)
                keys.set_octave(edit(module->octave, [change](int o) {
                    o += change;
                    return o < 0 ? 0 : o > 6 ? 7 : o;
                }));
        });
    // The octave follows the notes played, as it does for a MIDI input's.
    show_picture(*this, "SPRITE_OCT", "LED_NUMERIC_1_%d", load_shared(module->octave) + 1);
    // Lit while the computer keys play, whether Tab or a click turned them on.
    show_picture(*this, "LAMP_KEYS", "%s", keys.on ? "CHK_1_ON" : "CHK_1_OFF");
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

MIXER_GUI::MIXER_GUI(MIXER* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "MIXER_%s");
    load_views(*this, "RC/BACK_MIXER.RC", "RC/MIXER.RC");
    // Sized before the loops, because add_strip writes to strips[n - 1] instead of appending.
    strips.resize(kMixerChannels);
    for (int c = 0; c < kMixerColumns; c++)
        for (int r = 0; r < kMixerRows; r++)
            add_strip(c, r);
    // Needs the level labels, so it waits until the strips are built. evolue reuses the number
    // whenever it prints a volume.
    for (Strip& strip : strips)
        strip.digits = digits_room(*this, *strip.level);
    show_name(*this, module->name);
    show_switch(*this, "POWER", load_shared(module->power));
    calcule_lasurfaceoccupee();
    redraw_all(*this);
}

void MIXER_GUI::add_strip(int c, int r)
{
    // Channels count from 1 and run down a column before the next one starts. Column 1, row 2 is
    // channel kMixerRows + 3 with its origin at 96, 36, which puts the knob at 148, 103.
    const int n = kMixerRows * c + r + 1, x = 96 * c, y = 18 * r;
    auto knob = std::make_unique<SLIDER>("VOL", "SLD");
    knob->is_key = 1;
    knob->key = 0;
    knob->additive = 0;
    knob->zoom = 0.75f;
    // The knob stands where the volume is, so the first drag moves on from there.
    knob->angle = static_cast<int>(module->volume[n - 1] * kMixerDegrees);
    Strip& strip = strips[n - 1];
    // The widget is moved into the panel and the strip keeps what append_widget returns, through
    // which evolue reads the knob's angle and pressed flag.
    strip.knob = append_widget(*this, std::move(knob), "%s_SLD_CANAL_%d", n, x + 52, y + 67);
    const auto label = [](const char* text) { return std::make_unique<LABEL>(text, 0, 0, 50, 50, 1, 8, 0); };
    strip.level = append_widget(*this, label("1.0"), "%s_LABEL_CANAL_%d", n, x + 68, y + 72);
    char number[16];
    std::snprintf(number, sizeof number, "%d", n);
    append_widget(*this, label(number), "%s_LABEL_CANAL_%d_TXT", n, x + 14, y + 72);
    auto mute = std::make_unique<BUTTON>("MUTE", "CHK_4_ON", "0", "CHK_4_OFF", nullptr);
    mute->is_key = 1;
    mute->key = 0;
    mute->additive = 0;
    mute->zoom = 0.75f;
    mute->angle = 0;
    // Only exactly 1.0 counts as muted. A stored 0.5 shows as off, and the next evolue in view
    // mode 1 writes 0 over it. The picture is chosen by hand because the state is set directly,
    // without a click.
    mute->state = module->mute[n - 1] == 1.0f ? 1 : 0;
    mute->set_sprite_NAME(mute->state ? mute->on_image : mute->off_image);
    mute->changed = 1;
    strip.mute = append_widget(*this, std::move(mute), "%s_BYPASS_CANAL_%d", n, x + 34, y + 67);
}

int MIXER_GUI::evolue()
{
    if (view_mode == 1) {
        for (int i = 0; i < kMixerChannels; i++) {
            const Strip& strip = strips[i];
            // The volume is written only while the knob is held. The angle was cut to a whole
            // number when the strip was built, so writing it back on every pass would replace the
            // stored volume with a coarser one.
            if (strip.knob->pressed)
                store_edit(module->volume[i], static_cast<float>(strip.knob->angle) / kMixerDegrees);
            show_number(*strip.level, load_shared(module->volume[i]), strip.digits);
            // Unlike the volume, the mute is written on each pass in view mode 1, so the button's
            // state wins over a value set elsewhere in the meantime.
            store_edit(module->mute[i], strip.mute->state != 0 ? 1.0f : 0.0f);
        }
        walk_messages(*this, [this](const MESSAGE& m) {
            if (is_release(m) && targets(m, "POWER"))
                store_edit(module->power, pressed_state(*this, "POWER"));
        });
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}
