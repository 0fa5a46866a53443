// Synthesis engine: the step sequencer and the keyboard, the engine's pitch and gate sources.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "engine/block.h"
#include "engine/ports.h"
#include "engine/seed_clock.h"

constexpr int kPatterns = 64;
constexpr int kSteps = 64;
// Patterns from here on are carried in the partition but never played.
constexpr int kPlayedPatterns = 32;

// The step data of all patterns; partition files are a byte-for-byte image of this block.
struct PARTITION {
    float divider[kPatterns];
    int nbr_step[kPatterns];
    float length[kPatterns][kSteps];
    int bypass[kPatterns][kSteps];
    int note[kPatterns][kSteps];
    int octave[kPatterns][kSteps];
    float volume[kPatterns][kSteps];
};

static_assert(sizeof(float) == 4 && sizeof(int) == 4, "partition files hold 32-bit values");
static_assert(sizeof(PARTITION) == 82432, "partition files are 82432 bytes");
static_assert(offsetof(PARTITION, divider) == 0, "partition layout");
static_assert(offsetof(PARTITION, nbr_step) == 256, "partition layout");
static_assert(offsetof(PARTITION, length) == 512, "partition layout");
static_assert(offsetof(PARTITION, bypass) == 16896, "partition layout");
static_assert(offsetof(PARTITION, note) == 33280, "partition layout");
static_assert(offsetof(PARTITION, octave) == 49664, "partition layout");
static_assert(offsetof(PARTITION, volume) == 66048, "partition layout");

class SEQUENCER : public OUTPUT, public OUTPUT_GATE, public OUTPUT_SYNC, public INPUT_SYNC {
public:
    explicit SEQUENCER(const SEED_CLOCK& clock = wall_clock());
    int evolue() override;
    // evolue() with the sync input's pulse of this frame given.
    void step_frame(bool synced);
    // evolue() over `count` frames, its output and gate per frame, with the sync input's
    // pulses of each frame (null: no sync input); the frames that only count are passed over at once.
    void run_block(float* out, int* gate_out, const int* syncs, int count);
    // The same for a sequencer whose gate a sample player may close between its steps:
    // writes[t] is the gate its step set at frame t, or -1 where it set none; the gate word
    // is left as it was, for the players' frame-by-frame turn to set.
    void run_block_writing(float* out, int* writes, const int* syncs, int count);
    // The render plan's kernels: the sequencer and its pulse words for the block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, const BLOCK_OUT& out);
    int write_desc_to_file(std::FILE* file);
    // Partition files: an exact image of the partition block.
    int save_partition(const char* path);
    int load_partition(const char* path);

    int playing = 1;
    int next_pattern = 0;
    int pattern = 0;
    int step = 0;
    float divider = 2.0f;
    PARTITION partition;
    float counter = 0.0f;
    char name[800] = "";
    int note_on = 0;
    char partition_file[800] = "";

private:
    struct STEP_TIMES {
        float steps_samples;
        float period;
    };
    STEP_TIMES step_times() const;
    int counting_frames(int limit) const;
    // Walks `count` frames: step(t, synced) at each frame that may do more than count,
    // pass(t, n) over each run of n frames that only count.
    template <class STEP, class PASS>
    void walk_block(const int* syncs, int count, STEP step, PASS pass);
    double frames_until(float threshold) const;
    void end_pattern();
    void release(float steps_samples);
    bool ahead_bypassed() const;
    void start_step();
};

class KEYBOARD : public OUTPUT, public OUTPUT_GATE, public OUTPUT_SYNC {
public:
    KEYBOARD();
    int evolue() override;
    int write_desc_to_file(std::FILE* file);
    void set_note(int n) { note = n; }
    void set_octave(int o) { octave = o; }
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_OUT& out);

    int power = 1;
    int note = 1;
    int octave = 4;
    float bend = 1.0f; // the bend wheel's ratio to the note's frequency
    char name[800] = "";
};
