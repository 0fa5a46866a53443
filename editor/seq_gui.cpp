/*
 * Shows a sequencer's partition as a panel with one column of widgets per step, and turns releases
 * and drags on those widgets into edits of the module. evolue drives it: it sets the step lamps,
 * then hands the waiting messages to on_release and on_drag, which change the module's values and
 * redraw what depends on them. The panel switches between a full list of widgets and a mini view,
 * and the step refreshes do nothing while the mini view is current. The module's values are read
 * and written through load_shared, store_edit and edit. Widget names carry the step's number
 * counted from 1, while arrays count from 0.
 */
#include "editor/seq_gui.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/file_stepping.h"
#include "editor/window_ask.h"
#include "engine/sequencer.h"
#include "engine/trace.h"

std::vector<SEQ_GUI*> sequenceurs_gui;

namespace {

constexpr int kGrey = 0x808080;
// What a step's three-character readouts can show: a drag stops there.
constexpr float kMostVolume = 9.9f;
// Both are powers of two, 2^-4 and 2^9, so doubling or halving from 1 lands exactly on each bound.
constexpr float kLeastLength = 0.0625f, kMostLength = 512.0f;
constexpr int kMagenta = 0xFF00FF;
// The colour of the lit digits, for the note names that stand beside them.
constexpr int kLedRed = 0xFF3A1A;

std::unique_ptr<SPRITE> led_digit()
{
    // Drawn opaque: a sprite of alpha 0 without a mask would not show at all.
    return std::make_unique<SPRITE>("LED_NUMERIC_1_2", 0, 0, 1, kMagenta, 1, 1.0f, 0, 255);
}

std::unique_ptr<BUTTON> arrow(const char* picture, int is_key, int key)
{
    auto b = std::make_unique<BUTTON>("ARROW", picture, picture, picture, nullptr);
    b->is_key = is_key;
    b->key = static_cast<std::uint32_t>(key);
    b->additive = 0;
    b->zoom = 1.0f;
    b->angle = 0;
    b->changed = 1;
    return b;
}

// The name of a widget with its panel's name and underscore taken off.
const char* short_name_of(const SEQ_GUI& panel, const MESSAGE& m)
{
    const char* full = target_name(m);
    const std::size_t prefix = std::strlen(panel.name);
    // The underscore is checked as well as the prefix: for a panel SEQ_1, a widget named
    // SEQ_10_POWER is not taken for its own and keeps its full name.
    if (std::strncmp(full, panel.name, prefix) == 0 && full[prefix] == '_')
        return full + prefix + 1;
    return full;
}

// Compares the whole short name, so that step 1 does not answer for BUTTON_BYPASS_10 or
// BUTTON_BYPASS_11.
bool short_name_is(const SEQ_GUI& panel, const MESSAGE& m, const char* format, int n)
{
    char wanted[kNameSize];
    std::snprintf(wanted, sizeof wanted, format, n);
    return std::strcmp(short_name_of(panel, m), wanted) == 0;
}

// The formats passed here put _UP or _DOWN right after the number, so the word for step 1,
// BUTTON_OCT_1_UP, is no part of BUTTON_OCT_11_UP.
bool name_holds(const MESSAGE& m, const char* format, int n)
{
    char word[kNameSize];
    std::snprintf(word, sizeof word, format, n);
    return targets(m, word);
}

// Expects low to be no greater than high; both bounds are themselves allowed results.
template <class T>
T clamped(T v, T low, T high)
{
    return v < low ? low : v > high ? high : v;
}

} // namespace

SEQ_GUI::SEQ_GUI(SEQUENCER* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    // The three resource files are each loaded with current pointing at the list meant for them,
    // so a load and the assignment above it must stay together. The full list comes last and stays
    // current, because the step columns and their refreshes below work on it.
    name_picture(*this, "SEQUEN_%s");
    current = &back_children;
    load_RC("RC/BACK_SEQUENCEUR.RC");
    current = &mini_view;
    load_RC("RC/SEQUENCEUR_MINI.RC");
    current = &children;
    load_RC("RC/SEQUENCEUR.RC");
    show_name(*this, module->name, &mini_view);
    show_switch(*this, "POWER", load_shared(module->playing), &mini_view);
    show_number(*this, "LABEL_DIVIDER", load_shared(module->partition.divider[0]));
    show_number(*this, "LABEL_WISHED_DIVIDER", load_shared(module->divider));
    show_partition();
    for (int i = 0; i < nbr_steps; i++)
        add_step_column(i);
    // The columns must exist before this loop, since the refreshes look up their widgets by name.
    for (int i = 0; i < nbr_steps; i++) {
        refresh_NOTE_value(i);
        refresh_OCTAVE_value(i);
        refresh_VOL_value(i);
        refresh_LENGHT_value(i);
        refresh_BYPASS_value(i);
    }
    redraw_all(*this);
    // Comes last: with mini_view current, the step refreshes above would return without filling
    // the columns.
    show_view(mini_view, 1);
}

SEQ_GUI::~SEQ_GUI()
{
    // The list holds plain pointers, so a panel left in it would still be handed out by
    // get_sequencer_gui_by_its_parent after its end.
    sequenceurs_gui.erase(std::remove(sequenceurs_gui.begin(), sequenceurs_gui.end(), this), sequenceurs_gui.end());
}

// Builds one step's widgets, 20 pixels right of the step before. For i = 2 the names carry 3 and x
// is 40, which puts the volume label at 102. The refresh, release and drag methods find these
// widgets by the same name patterns, so a name changed here must change there too.
void SEQ_GUI::add_step_column(int i)
{
    const int n = i + 1, x = 20 * i;
    const auto label = [](int colour) { return std::make_unique<LABEL>("1.0", 0, 0, 50, 50, 1, 7, colour); };
    append_widget(*this, label(0), "%s_LABEL_TXT_%d_VOL", n, x + 62, 125);
    append_widget(*this, label(0), "%s_LABEL_TXT_%d_LENGHT", n, x + 62, 155);
    append_widget(*this, label(kLedRed), "%s_LABEL_TXT_%d_NOTE", n, x + 63, 78);
    // Opaque for the same reason as the digits: the lamp is what shows the playing step.
    append_widget(*this, std::make_unique<SPRITE>("LAMP_LED_1_1", 0, 0, 1, 0, 0, 1.0f, 0, 255), "%s_LAMPE_STEP_%d", n,
                  x + 65, 5);
    // The units digit stands on the right and the tens digit, whose name ends in _0, 9 pixels to
    // its left.
    append_widget(*this, led_digit(), "%s_SPRITE_OCT_%d", n, x + 70, 36);
    append_widget(*this, led_digit(), "%s_SPRITE_OCT_%d_0", n, x + 61, 36);
    static const struct {
        const char* name;
        const char* full;
        int y;
    } knobs[] = {{"VOL", "%s_SLD_VOL_%d", 106}, {"LENGHT", "%s_SLD_LENGHT_%d", 136}};
    for (const auto& k : knobs) {
        auto s = std::make_unique<SLIDER>(k.name, "SLD");
        s->is_key = 1;
        s->key = 0;
        s->additive = 0;
        s->zoom = zoom;
        s->angle = angle;
        append_widget(*this, std::move(s), k.full, n, x + 62, k.y);
    }
    append_widget(*this, arrow("BUTTONSTYLEA_0", 1, kMagenta), "%s_BUTTON_OCT_%d_UP", n, x + 65, 27);
    append_widget(*this, arrow("BUTTONSTYLEB_0", 1, kMagenta), "%s_BUTTON_OCT_%d_DOWN", n, x + 65, 53);
    append_widget(*this, arrow("BUTTONSTYLEA_0", 0, 1), "%s_BUTTON_NOTE_%d_UP", n, x + 65, 64);
    append_widget(*this, arrow("BUTTONSTYLEB_0", 0, 1), "%s_BUTTON_NOTE_%d_DOWN", n, x + 65, 91);
    auto bypass = std::make_unique<BUTTON>("BYPASS", "LAMP_LED_2_0", "0", "LAMP_LED_2_1", nullptr);
    bypass->is_key = 0;
    bypass->key = 1;
    bypass->additive = 0;
    bypass->zoom = 1.4f;
    bypass->angle = 0;
    bypass->changed = 1;
    append_widget(*this, std::move(bypass), "%s_BUTTON_BYPASS_%d", n, x + 65, 15)->evolue();
}

// The result indexes the partition's arrays, so a value outside 0 to kPatterns - 1 falls back to
// pattern 0. The shared value is read anew at each call: a method that needs several values from
// one pattern keeps the result in a local.
int SEQ_GUI::pattern() const
{
    const int p = load_shared(module->pattern);
    return p >= 0 && p < kPatterns ? p : 0;
}

// Shows a value from 0 to 19 on two digit sprites. Picture numbers run one ahead of the digit: 7
// gives picture 0 for the tens and 8 for the units, and 10 gives 2 and 1. Style 1 is for steps
// within the pattern's step count, style 2 for those past it.
void SEQ_GUI::show_digits(int i, int v, const char* tens, const char* units)
{
    const int style = i < load_shared(module->partition.nbr_step[pattern()]) ? 1 : 2;
    char name[kNameSize];
    std::snprintf(name, sizeof name, tens, i + 1);
    show_picture(*this, name, "LED_NUMERIC_%d_%d", style, v > 9 ? 2 : 0);
    std::snprintf(name, sizeof name, units, i + 1);
    show_picture(*this, name, "LED_NUMERIC_%d_%d", style, v > 9 ? v - 9 : v + 1);
}

void SEQ_GUI::refresh_NOTE_value(int i)
{
    if (current == &mini_view)
        return;
    const int p = pattern();
    char name[kNameSize];
    std::snprintf(name, sizeof name, "LABEL_TXT_%d_NOTE", i + 1);
    if (auto* l = dynamic_cast<LABEL*>(get_SPRITE_by_name(name))) {
        // Steps past the pattern's count stay readable but turn grey.
        l->colour = i < load_shared(module->partition.nbr_step[p]) ? kLedRed : kGrey;
        show_fitted(*this, name,
                    note_name(load_shared(module->partition.octave[p][i]), load_shared(module->partition.note[p][i]))
                        .c_str());
    }
}

void SEQ_GUI::refresh_OCTAVE_value(int i)
{
    if (current != &mini_view)
        show_digits(i, load_shared(module->partition.octave[pattern()][i]), "SPRITE_OCT_%d_0", "SPRITE_OCT_%d");
}

// Turns the knob to the value and writes the same value in its label, black for a step in use and
// grey past the pattern's count. The two name formats must each take the step's number; a missing
// label is skipped.
void SEQ_GUI::refresh_knob(int i, float value, const char* knob, const char* label)
{
    char name[kNameSize];
    std::snprintf(name, sizeof name, knob, i + 1);
    set_angle(*this, name, value);
    std::snprintf(name, sizeof name, label, i + 1);
    if (auto* l = dynamic_cast<LABEL*>(get_SPRITE_by_name(name))) {
        l->colour = i < load_shared(module->partition.nbr_step[pattern()]) ? 0 : kGrey;
        show_number(*this, name, value);
    }
}

void SEQ_GUI::refresh_VOL_value(int i)
{
    if (current != &mini_view)
        refresh_knob(i, load_shared(module->partition.volume[pattern()][i]), "SLD_VOL_%d", "LABEL_TXT_%d_VOL");
}

void SEQ_GUI::refresh_LENGHT_value(int i)
{
    if (current != &mini_view)
        refresh_knob(i, load_shared(module->partition.length[pattern()][i]), "SLD_LENGHT_%d", "LABEL_TXT_%d_LENGHT");
}

void SEQ_GUI::refresh_BYPASS_value(int i)
{
    if (current == &mini_view)
        return;
    char name[kNameSize];
    std::snprintf(name, sizeof name, "BUTTON_BYPASS_%d", i + 1);
    if (auto* b = dynamic_cast<BUTTON*>(get_BUTTON_by_name(name))) {
        b->state = load_shared(module->partition.bypass[pattern()][i]) != 1 ? 1 : 0;
        b->changed = 1;
        b->evolue();
    }
}

void SEQ_GUI::show_partition()
{
    // An empty file name means that no partition file is set.
    const char* file = module->partition_file[0] ? module->partition_file : "NONE";
    show_in_views(*this, "LABEL_FILENAME", file, &mini_view);
}

void SEQ_GUI::refresh_all_steps()
{
    for (int i = 0; i < nbr_steps; i++) {
        refresh_VOL_value(i);
        refresh_NOTE_value(i);
        refresh_LENGHT_value(i);
        refresh_OCTAVE_value(i);
        refresh_BYPASS_value(i);
    }
}

void SEQ_GUI::refresh_PATTERNBUTTON()
{
    // The pattern buttons are touched only in the full list and in view mode 1.
    if (current == &mini_view || view_mode != 1)
        return;
    // The buttons follow next_pattern, which a release stores, while the step columns are read
    // from the current pattern; the two can differ for a while.
    const int next = load_shared(module->next_pattern);
    char name[kNameSize];
    for (int k = 0; k < 8; k++) {
        std::snprintf(name, sizeof name, "BUTTON_PATTERN_%d", k);
        BUTTON* b = button_named(*this, name);
        if (!b)
            continue;
        b->state = next == k ? 1 : 0;
        b->set_sprite_NAME(next == k ? b->off_image : b->on_image);
        b->evolue();
    }
}

// Makes the list current before measuring and drawing, so that both work on the new view. If the
// panel's width or height differs afterwards, SceneView::follow_views lays the scene out again.
void SEQ_GUI::show_view(ChildList& list, int mode)
{
    current = &list;
    view_mode = mode;
    calcule_lasurfaceoccupee();
    toggle_all_draw_flag(1);
    Draw_Scene(nullptr, 1);
    changed = dirty = 1;
}

int SEQ_GUI::toggle_view_mode(int mode)
{
    // Mode 1 turns to the mini view in mode 2, and any other mode back to the full list in mode 1.
    // In mode 2 evolue hands no messages on.
    return toggle_views(*this, mode, [this] { view_mode == 1 ? show_view(mini_view, 2) : show_view(children, 1); });
}

void SEQ_GUI::step_partition(bool next)
{
    const std::string path =
        neighbour_path(module->partition_file, "PARTITIONS", "PAR", next, sizeof module->partition_file);
    // Without a neighbouring file the partition and the readouts stay as they are.
    if (path.empty())
        return;
    module->load_partition(path.c_str());
    show_partition();
    refresh_all_steps();
}

namespace {

// The file of a partition named in the field; empty when the name is none or would lead out of the folder.
std::string partition_path(const std::string& name)
{
    // The empty result doubles as the refusal, so callers test for it before using the path.
    // "BASS" gives PARTITIONS/BASS.PAR, while "BASS.OLD" keeps its own extension.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return "";
    // A name without an extension is given the partitions' one.
    return "PARTITIONS/" + (name.find('.') == std::string::npos ? name + ".PAR" : name);
}

} // namespace

// Opens the question and leaves the work to partition_answer, which is called with the name typed.
// Only saving passes the replacement check, since loading overwrites no file.
void SEQ_GUI::partition_prompt(bool load)
{
    const std::string current = std::filesystem::path(module->partition_file).filename().string();
    // As a patch is saved: another existing file is replaced only once the person says so.
    const auto replaced = [this](const std::string& name) {
        const std::string path = partition_path(name);
        // With an error code the file calls report failure instead of throwing. If the present
        // partition file does not exist, equivalent gives false, so an existing target still
        // counts as another file.
        std::error_code error;
        const bool other = !path.empty() && std::filesystem::exists(path, error) &&
                           !std::filesystem::equivalent(path, module->partition_file, error);
        // A refused name has an empty path and raises no question here; partition_answer then
        // turns it down.
        return other ? path : std::string();
    };
    ask_in_window({load ? "Load the partition PARTITIONS/" : "Save the partition as PARTITIONS/", current,
                   [this, load](const std::string& name) { return partition_answer(load, name); },
                   load ? nullptr : std::function<std::string(const std::string&)>(replaced)});
}

// Does the load or save and returns the sentence that tells how it went. The empty name is tested
// first, because partition_path would also give an empty path for it and the answer would then
// speak of '/' and "..".
std::string SEQ_GUI::partition_answer(bool load, const std::string& name)
{
    if (name.empty())
        return "No partition named: nothing " + std::string(load ? "loaded" : "saved");
    // Partitions belong in their folder: a name cannot lead out of it.
    const std::string path = partition_path(name);
    if (path.empty())
        return "Refused: a partition name holds no '/' and no \"..\"";
    if (load ? module->load_partition(path.c_str()) : module->save_partition(path.c_str())) {
        show_partition();
        // Saving can change the file name shown but not the steps, so only loading redraws them.
        if (load)
            refresh_all_steps();
        return (load ? "Loaded " : "Saved ") + path;
    }
    return load ? "Cannot read " + path + ": the sequencer keeps its partition" : "Cannot write " + path;
}

void SEQ_GUI::on_release(const MESSAGE& m)
{
    // Read once, before VIEW can switch the list: a release that opens the full view must still be
    // treated as one made in the mini view, and stop at the return below.
    const bool mini = current == &mini_view;
    if (targets(m, "BT_LOAD") && !mini)
        partition_prompt(true);
    if (targets(m, "BT_SAVE"))
        partition_prompt(false);
    if (targets(m, "POWER"))
        store_edit(module->playing, pressed_state(*this, "POWER"));
    // Swaps the list but keeps the view mode, unlike toggle_view_mode, which changes both.
    if (targets(m, "VIEW"))
        show_view(mini ? children : mini_view, view_mode);
    if (targets(m, "BUTTON_PATTERN")) {
        const char* number = std::strstr(target_name(m), "BUTTON_PATTERN_");
        if (number) {
            // The number is read from the end of the name: BUTTON_PATTERN_3 stores 3. Only the
            // wish is stored; the current pattern is not changed here.
            store_edit(module->next_pattern, std::atoi(number + std::strlen("BUTTON_PATTERN_")));
            refresh_PATTERNBUTTON();
        }
    }
    // The divider, the step count and the step columns take no release in the mini view.
    if (mini) {
        if (targets(m, "FILE_DOWN"))
            step_partition(false);
        return;
    }
    const int p = pattern();
    // UP halves the wished divider and DOWN doubles it, so 4 becomes 2 or 8. The pattern's own
    // divider is shown beside it but not edited.
    if (targets(m, "DIVIDER")) {
        if (targets(m, "BUTTON_DIVIDER_UP"))
            edit(module->divider, [](float d) { return d / 2; });
        if (targets(m, "BUTTON_DIVIDER_DOWN"))
            edit(module->divider, [](float d) { return d * 2; });
        show_number(*this, "LABEL_DIVIDER", load_shared(module->partition.divider[p]));
        show_number(*this, "LABEL_WISHED_DIVIDER", load_shared(module->divider));
    }
    if (targets(m, "MAX_STEP")) {
        // A name with neither arrow gives a change of 0. At the bounds the count stays put: 32 + 1
        // gives 32 and 1 - 1 gives 1.
        const int change = targets(m, "BUTTON_MAX_STEP_UP") ? 1 : targets(m, "BUTTON_MAX_STEP_DOWN") ? -1 : 0;
        const int count = edit(module->partition.nbr_step[p], [change](int c) { return clamped(c + change, 1, 32); });
        show(*this, "LABEL_MAX_STEP", "%2d", count);
        // The step count decides the colour of the notes, digits and labels, so the columns are
        // redrawn with it.
        refresh_all_steps();
    }
    if (targets(m, "FILE_UP"))
        step_partition(true);
    if (targets(m, "FILE_DOWN"))
        step_partition(false);
    for (int f = 0; f < nbr_steps; f++)
        on_step_release(m, f);
}

// Called for every step with the same message; the number in the widget's name picks out the step
// that was meant.
void SEQ_GUI::on_step_release(const MESSAGE& m, int f)
{
    PARTITION& part = module->partition;
    const int p = pattern(), n = f + 1;
    if (targets(m, "BYPASS") && short_name_is(*this, m, "BUTTON_BYPASS_%d", n)) {
        // Flips the flag: 0 becomes 1 and 1 becomes 0.
        const int bypass = edit(part.bypass[p][f], [](int b) { return std::abs(1 - b); });
        if (auto* b = dynamic_cast<BUTTON*>(m.target)) {
            b->state = bypass;
            b->evolue();
        }
    }
    if (targets(m, "OCT")) {
        // For the steps the arrow does not belong to, the change is 0, and a value already within
        // 0 to 10 is kept.
        const int change = name_holds(m, "BUTTON_OCT_%d_UP", n) ? 1 : name_holds(m, "BUTTON_OCT_%d_DOWN", n) ? -1 : 0;
        edit(part.octave[p][f], [change](int o) { return clamped(o + change, 0, 10); });
        refresh_OCTAVE_value(f);
    }
    if (targets(m, "NOTE")) {
        const int change = name_holds(m, "BUTTON_NOTE_%d_UP", n) ? 1 : name_holds(m, "BUTTON_NOTE_%d_DOWN", n) ? -1 : 0;
        // The note stops at 0 and 12 and does not carry into the octave.
        edit(part.note[p][f], [change](int o) { return clamped(o + change, 0, 12); });
        refresh_NOTE_value(f);
    }
}

void SEQ_GUI::on_drag(const MESSAGE& m)
{
    PARTITION& part = module->partition;
    const int p = pattern();
    bool down;
    for (int i = 0; i < nbr_steps; i++) {
        char label[kNameSize];
        // is_drag stands first because it takes down by reference, and the edit below uses the
        // direction.
        if (is_drag(m, "VOL", down) && short_name_is(*this, m, "SLD_VOL_%d", i + 1)) {
            // Volume moves by 0.1 a message: from 9.9 a further drag down stays at 9.9, and from 0
            // a drag the other way stays at 0.
            const float v = edit(part.volume[p][i],
                                 [down](float v) { return clamped(v + (down ? 0.1f : -0.1f), 0.0f, kMostVolume); });
            std::snprintf(label, sizeof label, "LABEL_TXT_%d_VOL", i + 1);
            show_number(*this, label, v);
        }
        if (is_drag(m, "LENGHT", down) && short_name_is(*this, m, "SLD_LENGHT_%d", i + 1)) {
            // Length doubles or halves instead of moving by a fixed amount: from 1 a message gives
            // 2 or 0.5.
            const float l = edit(part.length[p][i],
                                 [down](float v) { return clamped(down ? v * 2 : v / 2, kLeastLength, kMostLength); });
            std::snprintf(label, sizeof label, "LABEL_TXT_%d_LENGHT", i + 1);
            show_number(*this, label, l);
        }
    }
}

int SEQ_GUI::evolue()
{
    if (view_mode == 1) {
        if (current != &mini_view) {
            const int playing_step = load_shared(module->step);
            char lamp[kNameSize];
            // Every lamp is set on each pass, so the one lit before goes out without being
            // remembered. A playing step outside the columns lights none.
            for (int i = 0; i < nbr_steps; i++) {
                std::snprintf(lamp, sizeof lamp, "LAMPE_STEP_%d", i + 1);
                if (SPRITE* s = get_SPRITE_by_name(lamp))
                    copy_name(s->sprite_NAME, i == playing_step ? "LAMP_LED_1_1" : "LAMP_LED_1_0");
            }
        }
        trace("\t [%d] Msg to thread \n", static_cast<int>(messages.size()));
        walk_messages(*this, [this](const MESSAGE& m) {
            if (is_release(m))
                on_release(m);
            else if (m.kind == 0 && current != &mini_view)
                on_drag(m);
        });
    }
    // Done on each pass in either view mode, so that a changed module name shows without a
    // message.
    show_name(*this, module->name, &mini_view);
    refresh_PATTERNBUTTON();
    OBJET::evolue();
    return 0;
}

SEQ_GUI* get_sequencer_gui_by_its_parent(const SEQUENCER* sequencer)
{
    // Searched from the end: if two panels show the same sequencer, the one added last is found. A
    // sequencer without a panel gives null.
    for (auto it = sequenceurs_gui.rbegin(); it != sequenceurs_gui.rend(); ++it)
        if ((*it)->module == sequencer)
            return *it;
    return nullptr;
}
