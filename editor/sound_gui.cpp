/*
 * Puts the settings of oscillators, envelope amplifiers, filters and samplers on panels and turns
 * mouse messages into changes of those settings. A constructor loads the panel's views, then sets
 * knobs, switches and readouts from the module it was given. On a pass of evolue in view mode 1,
 * queued messages edit the module's fields, refresh writes those fields back to the labels and
 * displays, and OBJET::evolue ends the pass. The sampler adds a small third view, stepping through
 * sound files and a drawn waveform.
 */
#include "editor/sound_gui.h"

#include <GL/gl.h>
#include <cmath>
#include <cstring>

#include "editor/file_stepping.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/vca.h"
#include "engine/vco.h"
#include "engine/wav_file.h"

namespace {

// Pictures by the number the engine reads; a waveform it does not know is silence.
const char* const kWavePictures[] = {"DISP_NONE",        "DISP_SIN",           "DISP_TRI",
                                     "DISP_SAW",         "DISP_SQR",           "DISP_PULSE",
                                     "DISP_NOISE_WHITE", "DISP_NOISE_ROSSLER", "DISP_NOISE_LORENZ",
                                     "DISP_NOISE_ZEB"};
// The same number indexes this table and the words below, so the two need the same order and
// kFilterTypes entries each.
const char* const kFilterPictures[] = {"DISP_FILTRE_PASS",     "DISP_FILTRE_LOWPASS",  "DISP_FILTRE_HIGHPASS",
                                       "DISP_FILTRE_BANDPASS", "DISP_FILTRE_NOTCH",    "DISP_FILTRE_LOWSHELF",
                                       "DISP_FILTRE_HIGHSHELF", "DISP_FILTRE_PEAKING"};
const char* const kFilterWords[] = {"PASS",  "LOWPASS",  "HIGHPASS",  "BANDPASS",
                                    "NOTCH", "LOWSHELF", "HIGHSHELF", "PEAKING"};
const char* const kLoopPictures[] = {"SMP_PLAY_AV", "SMP_PLAY_AR", "SMP_PLAY_LOOPAV", "SMP_PLAY_LOOPAR"};
constexpr int kFilterTypes = FILTER_PEAKING + 1;
// Has to match the length of kLoopPictures, because the mode a click cycles through is also the
// index into that table.
constexpr int kLoopModes = 4;
// Entry 0 of kWavePictures lies outside this range, so clicks do not land on the empty picture.
constexpr int kFirstWave = 1, kLastWave = 9;

// Shows a table's picture on a display sprite and flags it; an index outside the table leaves it as it is.
template <std::size_t N>
void show_indexed(OBJET& panel, const char* sprite, const char* const (&pictures)[N], int index)
{
    SPRITE* s = panel.get_SPRITE_by_name(sprite);
    if (!s || index < 0 || index >= static_cast<int>(N))
        return;
    s->set_sprite_NAME(pictures[index]);
    s->changed = 1;
}

// The step a click on a type display takes: left or wheel up the next, right or wheel down the previous.
int type_step(const MESSAGE& m)
{
    // Another button gives 0, which cycled turns into the same type as long as the type lies in
    // its range.
    const int button = button_of(m);
    return button == 1 || button == 4 ? 1 : button == 3 || button == 5 ? -1 : 0;
}

// The next or previous type of a cycle first..last; a type outside it starts the cycle again.
int cycled(int type, int step, int first, int last)
{
    // The step is not applied here: a stored 0 in a cycle of 1..9 goes to 1 on either button.
    if (type < first || type > last)
        return first;
    // Adding count before the second remainder makes a step back wrap, since % keeps the sign of a
    // negative number. From type 1 back in 1..9: (0 - 1) % 9 is -1, plus 9 gives 8, and 1 + 8 is
    // 9. From type 9 on: 9 % 9 is 0, which gives 1.
    const int count = last - first + 1;
    return first + ((type - first + step) % count + count) % count;
}

// The filter's response as the engine reads its type: above the last is the first, below the first the last.
int response_of(int type) { return type > FILTER_PEAKING ? FILTER_PASS : type < FILTER_PASS ? FILTER_PEAKING : type; }

// The phase rule, and the drag message it takes from the queue so the knob does not turn.
void phase_drag(OBJET& panel, float& field, bool down)
{
    // pop_back removes the newest entry, so the message being handled has to be the last in the
    // queue when this runs. The callers do not read the message again afterwards: the oscillator's
    // else-if chain ends and the sampler returns.
    edit(field, [down](float v) { return phase_step(v, down); });
    panel.messages.pop_back();
}

} // namespace

VCO_GUI::VCO_GUI(VCO* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "VCO_%s");
    // The views come first, because the knobs, switches and labels below are looked up by name
    // among their widgets.
    load_views(*this, "RC/BACK_VCO.RC", "RC/VCO.RC");
    set_angle(*this, "SLD_FREQUENCE", module->freq);
    set_angle(*this, "SLD_VOLUME", module->amount);
    set_angle(*this, "SLD_PHASE", module->phase_offset);
    set_angle(*this, "SLD_PWM", module->pwm);
    show_switch(*this, "POWER", load_shared(module->power));
    refresh();
    show_name(*this, module->name);
    redraw_all(*this);
}

void VCO_GUI::refresh()
{
    show_number(*this, "LABEL_FREQUENCE", load_shared(module->freq));
    show_number(*this, "LABEL_VOLUME", load_shared(module->amount));
    show_number(*this, "LABEL_PHASE", load_shared(module->phase_offset), 0);
    show_number(*this, "LABEL_PWM", load_shared(module->pwm));
    const int type = load_shared(module->type);
    // A type outside 1..9 becomes index 0. Handed over as it is, a type of 12 would make
    // show_indexed keep the previous picture.
    show_indexed(*this, "AFFICHAGE_TYPE_ONDE", kWavePictures, type >= kFirstWave && type <= kLastWave ? type : 0);
}

int VCO_GUI::evolue()
{
    if (view_mode == 1) {
        // The else-if chain lets one message change at most one field. The value of down is used
        // only in a branch whose is_drag returned true.
        walk_messages(*this, [this](const MESSAGE& m) {
            bool down;
            if (is_drag(m, "FREQUENCE", down))
                edit(module->freq, [down](float v) { return down ? fine_step_up(v) : fine_step_down(v); });
            else if (is_drag(m, "VOLUME", down))
                edit(module->amount, [down](float v) { return down ? volume_step_up(v) : volume_step_down(v); });
            else if (is_drag(m, "PWM", down))
                edit(module->pwm, [down](float v) { return down ? fine_step_up(v) : fine_step_down(v); });
            else if (is_drag(m, "PHASE", down))
                phase_drag(*this, module->phase_offset, down);
            else if (is_release(m) && targets(m, "POWER"))
                store_edit(module->power, pressed_state(*this, "POWER"));
            else if (is_release(m) && targets(m, "AFFICHAGE_TYPE_ONDE"))
                edit(module->type, [&m](int t) { return cycled(t, type_step(m), kFirstWave, kLastWave); });
        });
        // Runs after the messages, so the labels show this pass's edits instead of lagging one
        // pass behind.
        refresh();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

VCA_GUI::VCA_GUI(VCA* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "VCA_%s");
    load_views(*this, "RC/BACK_VCA.RC", "RC/VCA.RC");
    // This writes to the module, not just to the panel: building the panel turns a sustain of
    // 0.005 into 0.
    if (module->sustain < 0.01f)
        store_shared(module->sustain, 0.0f);
    set_angle(*this, "SLD_ATTACK", module->attack);
    set_angle(*this, "SLD_DECAY", module->decay);
    // Sustain is scaled for its knob, so 0.5 goes in as 50; the other three fields go in unscaled.
    set_angle(*this, "SLD_SUSTAIN", module->sustain * 100);
    set_angle(*this, "SLD_RELEASE", module->release);
    // The envelope's one button switches its bypass.
    show_switch(*this, "POWER", load_shared(module->bypass));
    refresh();
    show_name(*this, module->name);
    redraw_all(*this);
}

void VCA_GUI::refresh()
{
    show_number(*this, "LABEL_ATTACK", load_shared(module->attack), 1);
    show_number(*this, "LABEL_DECAY", load_shared(module->decay), 1);
    show_number(*this, "LABEL_SUSTAIN", load_shared(module->sustain), 2);
    show_number(*this, "LABEL_RELEASE", load_shared(module->release), 1);
}

int VCA_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            // Three knobs share one stepping rule, so a table pairs each name with a pointer to
            // the VCA field it edits.
            static const struct {
                const char* knob;
                float VCA::*field;
            } times[] = {{"ATTACK", &VCA::attack}, {"DECAY", &VCA::decay}, {"RELEASE", &VCA::release}};
            bool down;
            for (const auto& t : times)
                if (is_drag(m, t.knob, down))
                    edit(module->*t.field, [down](float v) {
                        // One unit per drag message, with a floor of 0 and no ceiling: 0.5 with
                        // down false becomes -0.5 and is stored as 0.
                        v += down ? 1.0f : -1.0f;
                        return v < 0 ? 0.0f : v;
                    });
            if (is_drag(m, "SUSTAIN", down))
                edit(module->sustain, [down](float v) {
                    if (down) {
                        if (v <= 0)
                            v += 0.05f;
                        v += 0.01f;
                    } else if (v >= 0.05f) {
                        v -= 0.01f;
                    }
                    // A sustain near silence snaps to it, so a drag cannot lift a sustain of 0.
                    return v < 0.1f ? 0.0f : v;
                });
            if (is_release(m) && targets(m, "POWER"))
                store_edit(module->bypass, pressed_state(*this, "POWER"));
        });
        refresh();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

VCF_GUI::VCF_GUI(PCF* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "VCF_%s");
    load_views(*this, "RC/BACK_VCF.RC", "RC/VCF.RC");
    set_angle(*this, "SLD_HICUTOFF", static_cast<float>(module->hicut));
    set_angle(*this, "SLD_GAIN", module->gain);
    set_angle(*this, "SLD_LEVEL", module->amount);
    set_angle(*this, "SLD_QRATIO", module->q);
    show_switch(*this, "POWER", load_shared(module->power));
    show_switch(*this, "BYPASS", load_shared(module->bypass));
    refresh();
    show_name(*this, module->name);
    toggle_all_draw_flag(1);
    OBJET::evolue();
}

void VCF_GUI::refresh()
{
    show_number(*this, "LABEL_HICUTOFF", load_shared(module->hicut), 0);
    show_number(*this, "LABEL_GAIN", load_shared(module->gain), 2);
    show_number(*this, "LABEL_QRATIO", load_shared(module->q), 2);
    show_number(*this, "LABEL_LEVEL", load_shared(module->amount), 2);
    // The word lookup below has no bounds check of its own, so the stored type has to pass through
    // response_of before it is used as an index.
    const int response = response_of(load_shared(module->type));
    show_indexed(*this, "AFFICHAGE_TYPE_FILTRE", kFilterPictures, response);
    show_fitted(*this, "LABEL_TYPE", kFilterWords[response]);
}

int VCF_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            bool down;
            // Limits differ by knob: the gain moves by 0.1 with none, while the two branches after
            // it clamp their result before it is stored.
            if (is_drag(m, "HICUTOFF", down))
                edit(module->hicut, [down](int v) { return down ? cutoff_step_down(v) : cutoff_step_up(v); });
            else if (is_drag(m, "GAIN", down))
                edit(module->gain, [down](float v) { return v + (down ? 0.1f : -0.1f); });
            else if (is_drag(m, "QRATIO", down))
                edit(module->q, [down](float v) {
                    // The floor applies to the result: 0.05 with down false becomes -0.05 and is
                    // stored as 0.001, and the next step up gives 0.101.
                    v += down ? 0.1f : -0.1f;
                    return static_cast<double>(v) <= 0.001 ? 0.001f : v;
                });
            else if (is_drag(m, "LEVEL", down))
                edit(module->amount, [down](float v) {
                    // Kept within 0 to 1: 0.98 with down true makes 1.03, which is stored as 1.
                    v += down ? 0.05f : -0.05f;
                    return v < 0 ? 0.0f : v > 1 ? 1.0f : v;
                });
            if (!is_release(m))
                return;
            if (targets(m, "POWER"))
                store_edit(module->power, pressed_state(*this, "POWER"));
            if (targets(m, "BYPASS"))
                store_edit(module->bypass, pressed_state(*this, "BYPASS"));
            // The step starts from the response on display, not from the raw number. Without
            // response_of, cycled would answer a type above the last with its first entry
            // whichever button was used.
            if (targets(m, "AFFICHAGE_TYPE_FILTRE"))
                edit(module->type, [&m](int t) { return cycled(response_of(t), type_step(m), 0, kFilterTypes - 1); });
        });
        refresh();
    }
    show_name(*this, module->name);
    OBJET::evolue();
    return 0;
}

SAMPLER_GUI::SAMPLER_GUI(SAMPLER* m, int x, int y, const char* name) : OBJET(x, y, name), module(m)
{
    name_picture(*this, "SAMPLER_%s");
    // The small view is made current before its file is read, so that load_RC puts the widgets
    // into mini_view.
    current = &mini_view;
    load_RC("RC/SAMPLER_MINI.RC");
    load_views(*this, "RC/BACK_SAMPLER.RC", "RC/SAMPLER.RC");
    show_switch(*this, "POWER", load_shared(module->power), &mini_view);
    set_angle(*this, "SLD_FREQUENCE", module->speed);
    set_angle(*this, "SLD_VOLUME", module->volume);
    set_angle(*this, "SLD_PHASE", module->offset);
    show_view(mini_view, 1);
    // The angles go in once before and once after show_view makes the small view current; dropping
    // either round could leave one view's knobs at the angles they were loaded with.
    set_angle(*this, "SLD_FREQUENCE", module->speed);
    set_angle(*this, "SLD_VOLUME", module->volume);
    set_angle(*this, "SLD_PHASE", module->offset);
    refresh();
    show_name(*this, module->name, &mini_view);
}

void SAMPLER_GUI::refresh()
{
    show_number(*this, "LABEL_FREQUENCE", load_shared(module->speed));
    show_number(*this, "LABEL_VOLUME", load_shared(module->volume));
    show_number(*this, "LABEL_PHASE", load_shared(module->offset), 0);
    show_fitted(*this, "LABEL_FILENAME", module->sample_file);
    const int mode = load_shared(module->play_mode);
    show_indexed(*this, "AFFICHAGE_TYPE_LOOP", kLoopPictures, mode);
}

void SAMPLER_GUI::show_view(ChildList& list, int mode)
{
    // Both fields are set first, because the calls after them work on the view that is current.
    current = &list;
    view_mode = mode;
    calcule_lasurfaceoccupee();
    toggle_all_draw_flag(1);
    Draw_Scene(nullptr);
    changed = dirty = 1;
}

int SAMPLER_GUI::toggle_view_mode(int mode)
{
    // A toggle that leaves view_mode at 1 opens the full front view, even when the panel was
    // turned over from the small one.
    return toggle_views(*this, mode, [this] { view_mode == 1 ? show_view(children, 1) : show_view(back_children, 4); });
}

void SAMPLER_GUI::step_file(bool next)
{
    // The size of sample_file bounds the path, so a neighbour is chosen with the room in the
    // module's own field in mind. An empty answer ends the step with the present sample untouched.
    const std::string path = neighbour_path(module->sample_file, "Sounds", "wav", next, sizeof module->sample_file);
    if (path.empty())
        return;
    // The sampler's own loader ends the program on a bad file; a panel keeps the sample that plays.
    WavSound sound;
    // The file is decoded here only as a test, ahead of the load; the result in sound is dropped,
    // and load_SAMPLE is given the path.
    if (read_wav(path.c_str(), sound) != WavStatus::ok) {
        std::printf("Not a sound file, not loaded: [%s]\n", path.c_str());
        return;
    }
    module->load_SAMPLE(path.c_str());
    // Reset after the load, so a new file starts in the first mode of kLoopPictures whatever mode
    // the former one had.
    store_shared(module->play_mode, 0);
}

int SAMPLER_GUI::evolue()
{
    if (view_mode == 1) {
        walk_messages(*this, [this](const MESSAGE& m) {
            bool down;
            if (is_drag(m, "FREQUENCE", down)) {
                edit(module->speed, [down](float v) { return down ? speed_step_up(v) : speed_step_down(v); });
            } else if (is_drag(m, "VOLUME", down)) {
                edit(module->volume, [down](float v) { return down ? volume_step_up(v) : volume_step_down(v); });
            } else if (is_drag(m, "PHASE", down)) {
                // Leaves at once, since phase_drag has taken the message from the queue and the
                // tests below would read it again.
                phase_drag(*this, module->offset, down);
                return;
            }
            if (!is_release(m))
                return;
            // Swaps the small and the full front view; view_mode stays 1, the mode this branch
            // runs in.
            if (targets(m, "VIEW"))
                show_view(current == &mini_view ? children : mini_view, view_mode);
            if (targets(m, "POWER"))
                store_edit(module->power, pressed_state(*this, "POWER"));
            if (targets(m, "FILE_UP"))
                step_file(true);
            if (targets(m, "FILE_DOWN"))
                step_file(false);
            if (targets(m, "AFFICHAGE_TYPE_LOOP")) {
                const int mode = load_shared(module->play_mode);
                // A mode outside the table is left alone. Without this test cycled would turn it
                // into 0 on a click of either button.
                if (mode >= 0 && mode < kLoopModes)
                    store_edit(module->play_mode, cycled(mode, type_step(m), 0, kLoopModes - 1));
            }
        });
        refresh();
    }
    show_name(*this, module->name, &mini_view);
    OBJET::evolue();
    return 0;
}

void SAMPLER_GUI::Draw_Scene(SDL_Surface* surface)
{
    OBJET::Draw_Scene(surface, 1);
    if (current == &mini_view || view_mode != 1)
        return;
    const SPRITE* wave = get_SPRITE_by_name("AFFWAVE");
    const SAMPLE_DATA* sample = &module->data.peek();
    if (!wave || !sample)
        return;
    const int x0 = static_cast<int>(wave->x);
    // Silence lies on the screen picture's zero line, two rows below its middle.
    const int y0 = static_cast<int>(wave->y) + static_cast<int>(wave->h / 2) + 2;
    // GL_LINES joins vertices in pairs, so the 300 points make 150 separate strokes rather than
    // one continuous curve.
    glBegin(GL_LINES);
    for (int i = 0; i < 300; i++) {
        // The points run to just under twice length: with a length of 44100, point 150 reads value
        // 44100 and point 299 value 87906. Indexes past the end of values draw as 0. The product
        // is formed in long long because 299 times a length above about 7.18 million does not fit
        // in a 32-bit int.
        const long long index = static_cast<long long>(i) * sample->length / 150;
        const int e = index < static_cast<long long>(sample->values.size()) ? sample->values[index] : 0;
        glPointSize(4);
        glColor4f(1, 1, 1, 1);
        // Integer division scales the value to rows: 32767 gives -32640 / 1120, cut to -29, so the
        // point lies 29 rows above the zero line. Values from -992 to 1246 come out as 0 and lie
        // on it.
        glVertex2i(static_cast<int>(x) + i + x0 - offsx, (127 - e) / 1120 + y0 + static_cast<int>(y) - offsy);
    }
    glEnd();
}
