/*
 * Turns the bits of one port word into edits on the synthesizer modules that gen holds. On each
 * tick Exec_Remote_Order() reads PORT_A: bits 4 to 7 step the module, the group and the waveform
 * through repeat counters, then bits 0 to 3 change the selected module through nudge() and
 * adjust(). The selection lives in plain globals, so ticks must not overlap, while the fields
 * written here go through store_shared() because the audio thread reads them. CONTROL_LOOP
 * supplies the ticks from a thread of its own.
 */
#include "remote/front_panel.h"

#include <pthread.h>

#include <cstdio>
#include <vector>

#include "engine/generator.h"
#include "engine/pcf.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "engine/shared_field.h"
#include "engine/vca.h"
#include "engine/vco.h"

namespace {

// These values are what nr_type_instru holds, and their order must match the positions array in
// selected_position().
enum Group { kVcoGroup, kVcaGroup, kSequencerGroup, kFilterGroup, kSamplerGroup, kLastGroup = kSamplerGroup };
enum VcaParameter { kAttack, kDecay, kSustain, kRelease, kLastVcaParameter = kRelease };
enum FilterFunction { kCutoff, kQ, kGain, kLastFilterFunction = 4 };

// Ticks counted between two actions. The action itself takes one more tick, so a held module
// button acts every 7 ticks, or 280 ms at 40 ms a tick.
constexpr int kModulePeriod = 6;
constexpr int kWavePeriod = 12;
constexpr int kLastWave = 5;
constexpr float kFirstStep = 0.01f;
constexpr float kAcceleration = 1.5f;
constexpr float kAmountStep = 0.01f;
constexpr float kFilterStep = 0.5f;

} // namespace

std::atomic<int> PORT_A{0};

int toggle_BUTTON_1 = 0, toggle_BUTTON_2 = 0, toggle_BUTTON_3 = 0, toggle_BUTTON_4 = 0;
float toggle_BUTTON_1_time = kFirstStep, toggle_BUTTON_2_time = kFirstStep, toggle_BUTTON_3_time = kFirstStep,
      toggle_BUTTON_4_time = kFirstStep;
int nr_type_instru = 0;
// One position per group, so coming back to a group finds the module that was selected there
// before.
int nr_vco_selected = 0, nr_vca_selected = 0, nr_seq_selected = 0, nr_pcf_selected = 0, nr_sampler_selected = 0;
int num_fct_vca = 0;
int num_fct_pcf = 0;
int num_step_seq = 0;
int nr_type_onde = 0;
int counter_1 = 0, counter_2 = 0, counter_3 = 0, counter_4 = 0;

namespace {

// A repeat button acts once its counter has reached the period, and restarts the count.
bool repeats(int& counter, int period, bool held)
{
    // The count runs whether or not the button is held and then waits at the period, so a press
    // after a long pause acts at once.
    if (counter < period) {
        counter++;
        return false;
    }
    if (!held)
        return false;
    counter = 0;
    return true;
}

int& selected_position()
{
    int* const positions[] = {&nr_vco_selected, &nr_vca_selected, &nr_seq_selected, &nr_pcf_selected,
                              &nr_sampler_selected};
    // The index is unchecked: nr_type_instru must stay between 0 and kLastGroup, which
    // next_group() ensures by wrapping.
    return *positions[nr_type_instru];
}

std::size_t group_size()
{
    switch (nr_type_instru) {
    case kVcoGroup: return gen->vcos.size();
    case kVcaGroup: return gen->vcas.size();
    case kSequencerGroup: return gen->sequencers.size();
    case kFilterGroup: return gen->filters.size();
    default: return gen->samplers.size();
    }
}

// Null for an empty group or a position past the end of a list that shrank.
template <class T>
T* selected(const std::vector<T*>& list, int position)
{
    // The sign is tested before the cast, since a negative position would turn into a huge
    // unsigned one.
    return position >= 0 && static_cast<std::size_t>(position) < list.size() ? list[position] : nullptr;
}

VCO* vco() { return selected(gen->vcos, nr_vco_selected); }
VCA* vca() { return selected(gen->vcas, nr_vca_selected); }
SEQUENCER* sequencer() { return selected(gen->sequencers, nr_seq_selected); }
PCF* filter() { return selected(gen->filters, nr_pcf_selected); }

// Applies change to a field that the audio thread reads while it plays.
template <class T, class Change>
void edit(T& field, Change change)
{
    store_shared(field, static_cast<T>(change(load_shared(field))));
}

// Three checks in a row, so a value just under a boundary takes two steps at once.
float stepped(float v, float sign)
{
    if (v < 10.0f)
        v += sign * 1.0f;
    // Sees the value the check above may just have changed: 9.5 stepped up becomes 10.5 and then
    // 20.5, and 95 becomes 105 and then 205.
    if (v >= 10.0f && v < 100.0f)
        v += sign * 10.0f;
    if (v >= 100.0f && v < 100000.0f)
        v += sign * 100.0f;
    return v;
}

// Null for sustain, which is a level and not a time; adjust() handles it before asking here.
float* vca_time(VCA& amp)
{
    switch (num_fct_vca) {
    case kAttack: return &amp.attack;
    case kDecay: return &amp.decay;
    case kRelease: return &amp.release;
    default: return nullptr;
    }
}

// The step being edited in the playing pattern, or null when either lies outside the partition.
int* edited_note(SEQUENCER& seq)
{
    // Read once, so the value that passes the range check is also the one used as index.
    const int p = load_shared(seq.pattern);
    if (p < 0 || p >= kPatterns || num_step_seq < 0 || num_step_seq >= kSteps)
        return nullptr;
    return &seq.partition.note[p][num_step_seq];
}

int playing_steps(SEQUENCER& seq)
{
    const int p = load_shared(seq.pattern);
    return p >= 0 && p < kPatterns ? load_shared(seq.partition.nbr_step[p]) : 0;
}

bool next_module()
{
    int& position = selected_position();
    position++;
    // Also brings back a position left past the end of a shrunk list, and gives 0 for an empty
    // group.
    if (static_cast<std::size_t>(position) >= group_size())
        position = 0;
    return true;
}

bool next_group()
{
    if (++nr_type_instru > kLastGroup)
        nr_type_instru = 0;
    return true;
}

// The waveform buttons set the oscillator's waveform, or scale the sequencer's first tempo.
void apply_wave(float divider_factor)
{
    if (nr_type_instru == kVcoGroup) {
        if (VCO* osc = vco())
            store_shared(osc->type, nr_type_onde);
    } else if (nr_type_instru == kSequencerGroup) {
        // Entry 0 is scaled whichever pattern is playing; one wave_up() and one wave_down() cancel
        // out, as 2 times 0.5 is 1.
        if (SEQUENCER* seq = sequencer())
            edit(seq->partition.divider[0], [&](float d) { return d * divider_factor; });
    }
}

bool wave_up()
{
    if (++nr_type_onde > kLastWave)
        nr_type_onde = 1;
    apply_wave(2.0f);
    return true;
}

bool wave_down()
{
    if (--nr_type_onde < 0)
        nr_type_onde = kLastWave;
    apply_wave(0.5f);
    return true;
}

// Wraps to the opposite end: with last 3, 3 plus 1 gives 0 and 0 minus 1 gives 3.
void cycle(int& value, int by, int last)
{
    value += by;
    if (value < 0)
        value = last;
    else if (value > last)
        value = 0;
}

// Buttons 1 and 2: the frequency in accelerating steps, the parameter choice, the step's note.
bool nudge(float time, float sign)
{
    switch (nr_type_instru) {
    case kVcoGroup:
        if (VCO* osc = vco()) {
            // Held from rest, the first three ticks move the frequency by 0.01, 0.015 and 0.0225.
            edit(osc->freq, [&](float f) { return f + sign * time; });
            return true;
        }
        return false;
    // Button 1 goes back through the list and button 2 forward, one entry on each tick while held.
    case kVcaGroup: cycle(num_fct_vca, sign > 0 ? -1 : 1, kLastVcaParameter); return true;
    case kSequencerGroup:
        if (SEQUENCER* seq = sequencer())
            if (int* note = edited_note(*seq)) {
                // The sign is inverted: button 1 lowers the note number by 1 and button 2 raises
                // it.
                edit(*note, [&](int n) { return n - static_cast<int>(sign); });
                return true;
            }
        return false;
    case kFilterGroup: cycle(num_fct_pcf, sign > 0 ? -1 : 1, kLastFilterFunction); return true;
    default: return false;
    }
}

// Buttons 3 (sign 1) and 4 (sign -1): amplitude, envelope, step choice and filter settings.
bool adjust(float sign)
{
    switch (nr_type_instru) {
    case kVcoGroup:
        if (VCO* osc = vco()) {
            edit(osc->amount, [&](float a) { return sign > 0 ? a + kAmountStep : a - kAmountStep; });
            return true;
        }
        return false;
    case kVcaGroup:
        if (VCA* amp = vca()) {
            if (num_fct_vca == kSustain)
                store_shared(amp->sustain, sign > 0 ? 1.0f : 0.0f);
            else if (float* time = vca_time(*amp))
                edit(*time, [&](float t) { return stepped(t, sign); });
            return true;
        }
        return false;
    case kSequencerGroup:
        if (SEQUENCER* seq = sequencer()) {
            const int steps = playing_steps(*seq);
            // Button 3 steps back: with 8 steps, 0 wraps to 7. With 0 steps it leaves -1, which
            // edited_note() answers with null.
            if (sign > 0 && --num_step_seq < 0)
                num_step_seq = steps - 1;
            else if (sign < 0 && ++num_step_seq >= steps)
                num_step_seq = 0;
            return true;
        }
        return false;
    case kFilterGroup:
        if (PCF* f = filter(); f && sign > 0) {
            switch (num_fct_pcf) {
            case kCutoff: f->set_HiCutOff_Lower(); return true;
            case kQ: edit(f->q, [](float q) { return q - kFilterStep; }); return true;
            case kGain: edit(f->gain, [](float g) { return g - kFilterStep; }); return true;
            default: return false;
            }
        }
        return false;
    default: return false;
    }
}

} // namespace

// Writes the same plain globals as a tick, so it must not run while another thread is inside
// Exec_Remote_Order().
void reset_front_panel()
{
    PORT_A.store(0, std::memory_order_relaxed);
    toggle_BUTTON_1 = toggle_BUTTON_2 = toggle_BUTTON_3 = toggle_BUTTON_4 = 0;
    // As after a release: a time of 0 would keep a button held from the first tick at steps of 0.
    toggle_BUTTON_1_time = toggle_BUTTON_2_time = toggle_BUTTON_3_time = toggle_BUTTON_4_time = kFirstStep;
    nr_type_instru = 0;
    nr_vco_selected = nr_vca_selected = nr_seq_selected = nr_pcf_selected = nr_sampler_selected = 0;
    num_fct_vca = num_fct_pcf = num_step_seq = nr_type_onde = 0;
    counter_1 = counter_2 = counter_3 = counter_4 = 0;
}

int Exec_Remote_Order()
{
    // A single load gives all eight buttons the same snapshot. Relaxed order is enough because the
    // word carries no other data with it.
    const int port = PORT_A.load(std::memory_order_relaxed);
    // The shift binds tighter than the mask: a port word of 17 holds bits 0 and 4, button 1 and
    // the next module.
    const auto held = [port](int bit) { return (port >> bit & 1) != 0; };

    int* const flags[] = {&toggle_BUTTON_1, &toggle_BUTTON_2, &toggle_BUTTON_3, &toggle_BUTTON_4};
    float* const times[] = {&toggle_BUTTON_1_time, &toggle_BUTTON_2_time, &toggle_BUTTON_3_time,
                            &toggle_BUTTON_4_time};
    for (int b = 0; b < 4; b++) {
        *flags[b] = held(b) ? 1 : 0;
        if (!held(b))
            *times[b] = kFirstStep;
    }
    // Comes after the flags and times, so a release still resets the step while there is no
    // generator; the repeat counters stand still meanwhile.
    if (!gen)
        return 0;

    bool acted = false;
    // Selection comes before the edits below, so a button held in the same tick already acts on
    // the new module.
    if (repeats(counter_1, kModulePeriod, held(4)))
        acted |= next_module();
    if (repeats(counter_2, kModulePeriod, held(5)))
        acted |= next_group();
    if (repeats(counter_3, kWavePeriod, held(6)))
        acted |= wave_up();
    if (repeats(counter_4, kWavePeriod, held(7)))
        acted |= wave_down();
    if (toggle_BUTTON_1) {
        std::printf("F1 [%f]\n", toggle_BUTTON_1_time);
        acted |= nudge(toggle_BUTTON_1_time, 1.0f);
        // Grows after use and even when nudge() changed nothing; only a release or a reset brings
        // it back to kFirstStep.
        toggle_BUTTON_1_time *= kAcceleration;
    }
    if (toggle_BUTTON_2) {
        std::printf("F2 [%f]\n", toggle_BUTTON_2_time);
        acted |= nudge(toggle_BUTTON_2_time, -1.0f);
        toggle_BUTTON_2_time *= kAcceleration;
    }
    if (toggle_BUTTON_3) {
        std::printf("F3 [%f]\n", toggle_BUTTON_3_time);
        acted |= adjust(1.0f);
        // Only shows in the printed line: adjust() uses fixed steps and does not take the time.
        toggle_BUTTON_3_time += 1.0f;
    }
    if (toggle_BUTTON_4) {
        std::printf("F4 [%f]\n", toggle_BUTTON_4_time);
        acted |= adjust(-1.0f);
        toggle_BUTTON_4_time += 1.0f;
    }
    return acted ? 1 : 0;
}

// The thread starts here and reads running at once, so running must stay declared before ticker in
// the class.
CONTROL_LOOP::CONTROL_LOOP() : ticker(&CONTROL_LOOP::run, this) {}

CONTROL_LOOP::~CONTROL_LOOP()
{
    // Cleared before the join, or run() would never leave its loop. The join may wait out the
    // current sleep, about one tick.
    running.store(false);
    ticker.join();
}

void CONTROL_LOOP::run()
{
    pthread_setname_np(pthread_self(), "front-panel");
    auto next = std::chrono::steady_clock::now();
    while (running.load()) {
        Exec_Remote_Order();
        // Advances a fixed schedule instead of sleeping a full tick after the work, so the time a
        // tick takes does not add up; after a delay, ticks follow without sleep until caught up.
        next += kControlTick;
        std::this_thread::sleep_until(next);
    }
}
