/*
 * Checks the sequencer's timing, pitch, gate and indexing by comparing exact results. The timing
 * tests build a Rig, change the sequencer's public fields and let the patch evolve, while run()
 * lists the frames where gate or pitch moved. The block test works without a patch: it drives one
 * sequencer by evolue() and an equally prepared one by run_block(), then compares frames and final
 * state. Expected pitches come out of NOTE2FREQ, so the table has to be filled before a test reads
 * it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <functional>
#include <ostream>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sequencer.h"

namespace {

struct Change {
    long sample; // 1-based count of frames
    int gate;
    float value;
    bool operator==(const Change& o) const { return sample == o.sample && gate == o.gate && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Change& c)
{
    return os << "{" << c.sample << ", gate " << c.gate << ", " << c.value << " Hz}";
}

// A keyboard and a sequencer in a real patch, the keyboard's sync wired to the sequencer.
struct Rig {
    Rig()
    {
        fill_NOTE2FREQ();
        add_front(patch.keyboards, keyboard);
        add_front(patch.sequencers, seq);
        seq->INPUT_SYNC::source = &keyboard->pulse;
    }

    // Every frame at which the gate or the pitch changes.
    std::vector<Change> run(long frames, long action_at = 0, const std::function<void(Rig&)>& action = {})
    {
        std::vector<Change> changes;
        // The starting gate and pitch are remembered first, so a state that already holds before
        // frame 1 is not reported as a change.
        int gate = seq->gate;
        float value = seq->value;
        for (long n = 1; n <= frames; n++) {
            // The action runs before the patch evolves, so frame action_at already shows its
            // effect. Frames count from 1, so the default of 0 never matches and the empty
            // function is never called.
            if (n == action_at)
                action(*this);
            patch.evolue();
            if (seq->gate != gate || seq->value != value)
                changes.push_back({n, seq->gate, seq->value});
            gate = seq->gate;
            value = seq->value;
        }
        return changes;
    }

    GENERATOR patch;
    KEYBOARD* keyboard = new KEYBOARD;
    SEQUENCER* seq = new SEQUENCER;
};

// Takes the whole pattern-by-step table but writes only pattern 0, the one a new sequencer plays.
void fill_pattern0(float (&row)[kPatterns][kSteps], float v)
{
    for (float& x : row[0])
        x = v;
}

} // namespace

TEST(Sequencer, StepClockGateAndPitch)
{
    // Needed before the first Rig exists, because a3 is read from the table right after.
    fill_NOTE2FREQ();
    const float a3 = static_cast<float>(NOTE2FREQ[46]);
    struct Case {
        const char* name;
        std::function<void(SEQUENCER&)> setup;
        long action_at;
        std::function<void(Rig&)> action;
        std::vector<Change> expected;
        int final_step;
    };
    // With the default divider of 2 a step lasts 44100 / 2 = 22050 samples. The gate opens on the
    // boundary and closes length * 22050 - 1 samples later: length 1 gives 22050 + 22049 = 44099,
    // length 0.5 gives 22050 + 11024 = 33074. A pulse in frame 30000 restarts the count, so the
    // next trigger comes at 30000 + 22050 = 52050, and the step ends at 2 after three triggers
    // where the defaults reach 3.
    const std::vector<Case> cases = {
        {"defaults: trigger at 22050, close one sample before the next step", [](SEQUENCER&) {}, 0, {},
         {{22050, 1, a3}, {44099, 0, a3}, {44100, 1, a3}, {66149, 0, a3}, {66150, 1, a3}}, 3},
        {"length 0.5 closes halfway", [](SEQUENCER& s) { fill_pattern0(s.partition.length, 0.5f); }, 0, {},
         {{22050, 1, a3}, {33074, 0, a3}, {44100, 1, a3}, {55124, 0, a3}, {66150, 1, a3}, {77174, 0, a3}}, 3},
        {"volume 0.5 advances silently", [](SEQUENCER& s) { s.partition.volume[0][0] = 0.5f; }, 0, {},
         {{44100, 1, a3}, {66149, 0, a3}, {66150, 1, a3}}, 3},
        {"note 0 holds the sequencer on its step",
         [](SEQUENCER& s) {
             s.partition.octave[0][0] = 0;
             s.partition.note[0][0] = 0;
         },
         0, {}, {}, 0},
        {"playing 0 outputs 0 and leaves an open gate open",
         [](SEQUENCER& s) { fill_pattern0(s.partition.length, 1.5f); }, 30000, [](Rig& r) { r.seq->playing = 0; },
         {{22050, 1, a3}, {44100, 1, 0.0f}}, 3},
        {"a longer step than the divider stretches the period",
         [](SEQUENCER& s) { fill_pattern0(s.partition.length, 2.5f); }, 0, {},
         // 22050 + 55125 samples between boundaries; the gate never closes in time.
         {{77175, 1, a3}}, 1},
        {"sync during a held note restarts the step without closing the gate", [](SEQUENCER&) {}, 30000,
         [](Rig& r) { r.keyboard->pending = 1; },
         {{22050, 1, a3}, {52049, 0, a3}, {52050, 1, a3}, {74099, 0, a3}, {74100, 1, a3}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setup(*rig.seq);
        // 80000 frames take in the third default boundary at 66150 and stop before the fourth at
        // 88200.
        EXPECT_EQ(rig.run(80000, c.action_at, c.action), c.expected);
        EXPECT_EQ(rig.seq->step, c.final_step);
    }
}

TEST(Sequencer, PatternEndTakesOverNextPatternAndDivider)
{
    Rig rig;
    rig.seq->partition.nbr_step[0] = 1;
    rig.seq->next_pattern = 40;
    // The working divider is kept apart from the partition's stored ones. 4 differs from the
    // stored 2, so the checks can tell which of them was written.
    rig.seq->divider = 4.0f;
    rig.run(22051);
    // Pattern 40 received the working divider, then play fell back to the played patterns.
    EXPECT_EQ(rig.seq->partition.divider[40], 4.0f);
    EXPECT_EQ(rig.seq->partition.divider[0], 2.0f);
    EXPECT_EQ(rig.seq->pattern, 0);
    EXPECT_EQ(rig.seq->step, 0);
}

TEST(Sequencer, IndexesStayInsideThePartitionAndTheNoteTable)
{
    // A divider of 44100 makes every sample a step boundary.
    struct Case {
        const char* name;
        std::function<void(SEQUENCER&)> setup;
        int max_step;    // highest step index seen
        float value;     // pitch after the run
        int pattern;
    };
    fill_NOTE2FREQ();
    const float a3 = static_cast<float>(NOTE2FREQ[46]);
    // The step is seen at its count before it wraps, so a pattern of 32 steps reaches 32, one past
    // its last index. A count of 1000 is held to 64, and -5 still reaches 1.
    const std::vector<Case> cases = {
        {"a step count above 64 plays 64 steps",
         [](SEQUENCER& s) { s.partition.nbr_step[0] = 1000; }, kSteps, a3, 0},
        {"a negative step count restarts the pattern every sample",
         [](SEQUENCER& s) { s.partition.nbr_step[0] = -5; }, 1, a3, 0},
        {"huge note numbers are silent steps",
         [](SEQUENCER& s) {
             for (int& o : s.partition.octave[0])
                 o = INT_MAX;
             for (int& n : s.partition.note[0])
                 n = INT_MAX;
         },
         32, 0.0f, 0},
        {"negative note numbers are silent steps",
         [](SEQUENCER& s) {
             for (int& o : s.partition.octave[0])
                 o = -1;
         },
         32, 0.0f, 0},
        {"a next pattern outside the partition is ignored", [](SEQUENCER& s) { s.next_pattern = 64; }, 32, a3, 0},
        {"a negative next pattern is ignored", [](SEQUENCER& s) { s.next_pattern = -1; }, 32, a3, 0},
        {"the last step of the last pattern looks ahead at nothing",
         [](SEQUENCER& s) {
             // Starts directly on the final step, so the run first reaches step 64 and then
             // returns to pattern 0, whose 32 steps alone would give a maximum of 32.
             s.partition.nbr_step[63] = kSteps;
             s.pattern = 63;
             s.step = 63;
             s.note_on = 1;
         },
         kSteps, a3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (float& d : rig.seq->partition.divider)
            d = 44100.0f;
        rig.seq->divider = 44100.0f;
        c.setup(*rig.seq);
        int max_step = 0;
        for (int n = 0; n < 300; n++) {
            rig.patch.evolue();
            max_step = std::max(max_step, rig.seq->step);
        }
        EXPECT_EQ(max_step, c.max_step);
        EXPECT_EQ(rig.seq->value, c.value);
        EXPECT_EQ(rig.seq->pattern, c.pattern);
    }
}

// Random partitions full of awkward values, with no sync input or pulses now and then: a block
// run must give every frame's pitch and gate as stepping frame by frame does, and leave the
// sequencer in the same state.
TEST(Sequencer, BlocksGiveTheFramesOfSteps)
{
    fill_NOTE2FREQ();
    std::mt19937 random(5);
    // Choices are equally likely, so a repeated value weighs more: {0, 0, 0, 1} gives 1 a quarter
    // of the time.
    const auto pick = [&random](std::vector<float> choices) {
        return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    for (int c = 0; c < 40; c++) {
        SCOPED_TRACE("partition " + std::to_string(c));
        SEQUENCER stepped;
        PARTITION& p = stepped.partition;
        for (int pattern = 0; pattern < kPatterns; pattern++) {
            // A divider of 0.5 makes a step of 88200 samples, longer than the whole run, and 7.3
            // one of about 6041.1, so the boundary falls between samples.
            p.divider[pattern] = pick({2.0f, 0.5f, 44100.0f, 0.0f, -3.0f, nan, 1e-6f, 7.3f, 31.0f});
            p.nbr_step[pattern] = static_cast<int>(pick({32, 1, 0, -5, 1000, 5, 64}));
            for (int s = 0; s < kSteps; s++) {
                p.length[pattern][s] = pick({1.0f, 0.01f, 0.0f, 3.0f, nan, inf, 0.37f, 1.9f});
                p.bypass[pattern][s] = pick({0, 0, 0, 1}) != 0.0f;
                p.note[pattern][s] = static_cast<int>(pick({0, 1, 5, 10, 11}));
                p.volume[pattern][s] = pick({1.0f, 1.0f, 0.5f});
            }
        }
        stepped.divider = p.divider[0];
        stepped.next_pattern = static_cast<int>(pick({0, 0, 1, 40, -1}));
        stepped.playing = pick({1, 1, 1, 0}) != 0.0f;
        // Near 2^24 a float counter stops moving.
        stepped.counter = pick({0.0f, 0.0f, 16777000.0f});
        SEQUENCER blocked;
        blocked.partition = p;
        blocked.divider = stepped.divider;
        blocked.next_pattern = stepped.next_pattern;
        blocked.playing = stepped.playing;
        blocked.counter = stepped.counter;
        // A pulse in one frame of so many, or no sync input.
        const int pulse_every = static_cast<int>(pick({0, 0, 1, 3, 500, 7000}));
        int pulse = 0;
        if (pulse_every > 0)
            stepped.INPUT_SYNC::source = &pulse;
        // The upper bound is held at 1 or more, because the distribution requires its low bound
        // not to exceed the high one, and pulse_every may be 0.
        std::uniform_int_distribution<int> pulses(1, std::max(pulse_every, 1));
        float out[kBlockFrames];
        int gates[kBlockFrames];
        int syncs[kBlockFrames];
        long frame = 0;
        // The remainder is at most kBlockFrames - 1, so count stays between 1 and kBlockFrames and
        // fits the arrays, while block boundaries fall at uneven places.
        for (int count = 1; frame < 60000; count = count * 5 % kBlockFrames + 1) {
            for (int t = 0; t < count; t++)
                syncs[t] = pulse_every > 0 && pulses(random) == 1;
            // Null syncs are the block's counterpart of the stepped sequencer's unconnected
            // source.
            blocked.run_block(out, gates, pulse_every > 0 ? syncs : nullptr, count);
            for (int t = 0; t < count; t++, frame++) {
                pulse = syncs[t];
                stepped.evolue();
                ASSERT_EQ(stepped.value, out[t]) << "frame " << frame;
                ASSERT_EQ(stepped.gate, gates[t]) << "frame " << frame;
            }
        }
        EXPECT_EQ(stepped.counter, blocked.counter);
        EXPECT_EQ(stepped.step, blocked.step);
        EXPECT_EQ(stepped.pattern, blocked.pattern);
        EXPECT_EQ(stepped.note_on, blocked.note_on);
    }
}

TEST(Keyboard, PlaysItsNoteAndPulsesOnRequest)
{
    fill_NOTE2FREQ();
    KEYBOARD kb;
    std::vector<int> pulses;
    for (int n = 0; n < 3; n++) {
        // A request made before evolue() shows as a pulse in that same frame, so asking in the
        // middle frame of three gives 0, 1, 0.
        kb.pending = n == 1;
        kb.evolue();
        pulses.push_back(kb.pulse);
        EXPECT_EQ(kb.value, static_cast<float>(NOTE2FREQ[49]));
    }
    EXPECT_NEAR(kb.value, 261.63f, 0.01f);
    EXPECT_EQ(pulses, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(kb.gate, 0);
    // A note outside the table keeps the last pitch.
    kb.set_octave(INT_MAX);
    kb.evolue();
    EXPECT_EQ(kb.value, static_cast<float>(NOTE2FREQ[49]));
}
