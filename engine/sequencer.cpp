#include "engine/sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/note_table.h"
#include "engine/shared_field.h"
#include "engine/shared_rand.h"

namespace {

constexpr float kRate = 44100.0f;
// Shorter gates than this are no gate at all.
constexpr float kShortestStep = 0.0625f;
// Above this a float counter adding 1.0f no longer moves.
constexpr double kExactCount = 16777216.0;

// Note numbers come from partition files and key presses; 64-bit so no value overflows.
long long note_number(int octave, int note) { return static_cast<long long>(octave) * 12 + note; }

bool in_note_table(long long k) { return k >= 0 && k < kNoteCount; }

} // namespace

SEQUENCER::SEQUENCER(const SEED_CLOCK& clock) : OUTPUT_GATE(0), OUTPUT_SYNC(0)
{
    // Every sequencer reseeds the generator the noises share.
    shared_srand(clock.milliseconds());
    for (int p = 0; p < kPatterns; p++) {
        partition.divider[p] = 2.0f;
        partition.nbr_step[p] = 32;
        for (int s = 0; s < kSteps; s++) {
            partition.length[p][s] = 1.0f;
            partition.bypass[p][s] = 0;
            partition.note[p][s] = 10;
            partition.octave[p][s] = 3;
            partition.volume[p][s] = 1.0f;
        }
    }
    counter = 0.0f;
}

int SEQUENCER::evolue()
{
    step_frame(INPUT_SYNC::source && *INPUT_SYNC::source != 0);
    return 1;
}

void SEQUENCER::step_frame(bool synced)
{
    // A pattern never has more than kSteps steps, whatever its stored count says.
    if (step >= std::min(load_shared(partition.nbr_step[pattern]), kSteps))
        end_pattern();
    counter += 1.0f;
    if (synced) {
        counter = 0.0f;
        store_shared(step, 0);
    }
    const STEP_TIMES times = step_times();
    release(times.steps_samples);
    if (counter >= times.period) {
        counter = 0.0f;
        start_step();
    }
}

SEQUENCER::STEP_TIMES SEQUENCER::step_times() const
{
    const float d = load_shared(partition.divider[pattern]);
    // Single precision, length times rate before the division: step timing depends on it.
    float steps_samples = load_shared(partition.length[pattern][step]) * kRate / d;
    if (steps_samples < kShortestStep)
        steps_samples = 0.0f;
    float period = kRate / d;
    if (steps_samples > kRate)
        period += steps_samples;
    return {steps_samples, period};
}

template <class STEP, class PASS>
void SEQUENCER::walk_block(const int* syncs, int count, STEP step, PASS pass)
{
    for (int t = 0; t < count;) {
        int quiet = counting_frames(count - t);
        // Up to the next pulse only: a pulse restarts the step.
        if (syncs)
            quiet = static_cast<int>(std::find_if(syncs + t, syncs + t + quiet, [](int p) { return p != 0; }) -
                                     (syncs + t));
        if (quiet == 0) {
            step(t, syncs && syncs[t] != 0);
            t++;
            continue;
        }
        counter += static_cast<float>(quiet);
        pass(t, quiet);
        t += quiet;
    }
}

void SEQUENCER::run_block(float* out, int* gate_out, const int* syncs, int count)
{
    walk_block(
        syncs, count,
        [&](int t, bool synced) {
            step_frame(synced);
            out[t] = value;
            gate_out[t] = gate;
        },
        [&](int t, int n) {
            std::fill_n(out + t, n, value);
            std::fill_n(gate_out + t, n, gate);
        });
}

void SEQUENCER::run_block_writing(float* out, int* writes, const int* syncs, int count)
{
    const int kept = gate;
    walk_block(
        syncs, count,
        [&](int t, bool synced) {
            // The step only ever writes 1 or 0 to its gate, and never reads it.
            gate = -1;
            step_frame(synced);
            out[t] = value;
            writes[t] = gate;
        },
        [&](int t, int n) {
            std::fill_n(out + t, n, value);
            std::fill_n(writes + t, n, -1);
        });
    gate = kept;
}

// How many of the next frames, at most `limit`, would only count if no pulse came: no pattern
// end, no release and no new step. The counter is a whole number and counts exactly below 2^24.
int SEQUENCER::counting_frames(int limit) const
{
    if (step >= std::min(load_shared(partition.nbr_step[pattern]), kSteps))
        return 0;
    const STEP_TIMES times = step_times();
    double first = frames_until(times.period);
    if (note_on == 1 && !ahead_bypassed())
        first = std::min(first, frames_until(times.steps_samples - 1.0f));
    const double exact = kExactCount - 1.0 - counter;
    return static_cast<int>(std::max(0.0, std::min({first - 1.0, static_cast<double>(limit), exact})));
}

// The first frame from now whose count reaches `threshold`; never for NaN.
double SEQUENCER::frames_until(float threshold) const
{
    if (std::isnan(threshold))
        return HUGE_VAL;
    return std::max(1.0, std::ceil(static_cast<double>(threshold) - counter));
}

void SEQUENCER::end_pattern()
{
    // A request outside the partition is ignored rather than read or written.
    const int next = load_shared(next_pattern);
    if (next != pattern && next >= 0 && next < kPatterns)
        store_shared(pattern, next);
    // An edited divider is kept in the partition at the pattern end that takes it over.
    const float wished = load_shared(divider);
    if (wished != load_shared(partition.divider[pattern]))
        store_shared(partition.divider[pattern], wished);
    if (pattern >= kPlayedPatterns)
        store_shared(pattern, 0);
    store_shared(step, 0);
}

void SEQUENCER::release(float steps_samples)
{
    if (note_on == 1 && counter >= steps_samples - 1.0f && !ahead_bypassed()) {
        note_on = 0;
        UNTRIG();
    }
}

// `step` has already moved on, so this reads the flag after it, across pattern ends;
// past the last step of the last pattern there is no flag, so the gate closes.
bool SEQUENCER::ahead_bypassed() const
{
    const int ahead = kSteps * pattern + step + 1;
    return ahead < kPatterns * kSteps && load_shared(partition.bypass[ahead / kSteps][ahead % kSteps]) != 0;
}

void SEQUENCER::start_step()
{
    const long long k =
        note_number(load_shared(partition.octave[pattern][step]), load_shared(partition.note[pattern][step]));
    if (k == 0) {
        // Note 0 holds the sequencer on this step until a sync or an edit moves it.
        value = 0.0f;
        return;
    }
    note_on = 1;
    if (load_shared(partition.volume[pattern][step]) == 1.0f) {
        if (load_shared(playing) == 0)
            value = 0.0f;
        else if (load_shared(partition.bypass[pattern][step]) == 0 && in_note_table(k)) {
            TRIG();
            value = static_cast<float>(NOTE2FREQ[k]);
        }
    }
    // The editor's step lamp follows it.
    store_shared(step, step + 1);
}

KEYBOARD::KEYBOARD() : OUTPUT_GATE(0), OUTPUT_SYNC(0)
{
    set_note(10);
    set_octave(4);
    note = 1;
    octave = 4;
}

int KEYBOARD::evolue()
{
    OUTPUT_SYNC::evolue();
    // A note outside the table keeps the last pitch played.
    const long long k = note_number(load_shared(octave), note);
    if (in_note_table(k))
        value = static_cast<float>(NOTE2FREQ[k]) * load_shared(bend);
    return 1;
}
