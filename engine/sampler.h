// Synthesis engine: the sample player, an oscillator's ports around a WAV file held in memory.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/numeric.h"
#include "engine/vco.h"
#include "engine/sample_store.h"
#include "engine/swapped.h"

// The largest sample a player holds, in bytes.
constexpr int kSampleBytes = 16000000;

// One loaded sample, published whole so the sound thread never sees a half-written one.
struct SAMPLE_DATA {
    std::vector<std::int16_t> values; // interleaved left/right, never fewer than 2 * length
    int length = 0;                   // 4-byte frames
};

class KEYBOARD;
class SEQUENCER;

// What the editor's panel sets, read once a step, or once a block by the kernel.
struct SAMPLER_SETTINGS {
    float speed;
    float volume;
    int mode;
};

class SAMPLER : public VCO {
public:
    SAMPLER();
    ~SAMPLER() override;
    SAMPLER(const SAMPLER&) = delete;
    SAMPLER& operator=(const SAMPLER&) = delete;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);

    // Safe from another thread while the sound thread plays this sampler.
    void load_SAMPLE(const char* path);
    // Fills buffer from a sample file's bytes as the player takes them; the byte count.
    int LoadToWav(SAMPLE_DATA& buffer, const std::vector<unsigned char>& file);
    void SaveToWav(FSOUND_SAMPLE* sample);
    // Whether its mode plays the sample once, closing its driver's gate at the end.
    bool plays_once() const;
    static bool plays_once(int mode) { return mode == FORWARD_ONCE || mode == BACKWARD_ONCE; }
    // One frame with the gate open: the pitch, amplitude and speed inputs are this frame's
    // words, null when unlinked. True when the sample ended and the position went back to 0.
    bool play(const SAMPLE_DATA& sample, const SAMPLER_SETTINGS& set, bool synced, const float* pitch,
              const float* amp, const float* speed_mod);
    // The render plan's kernel for a player that closes no gate.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

    FSOUND_SAMPLE* sample_handle = nullptr;
    int play_mode = 0;
    int length = 0;
    // The sample being played, held by the sound thread while it plays it.
    SWAPPED<SAMPLE_DATA> data{new SAMPLE_DATA};
    char name[800] = "";
    float position = 0.0f;
    float speed = 1.0f;
    float volume = 1.0f;
    float offset = 0.0f;
    char sample_file[80] = "";

private:
    enum PlayMode { FORWARD_ONCE = 0, BACKWARD_ONCE = 1, FORWARD_LOOP = 2, BACKWARD_LOOP = 3 };
    static constexpr double kPitchOfSpeedOne = 440.0;
    static constexpr double kFullScale = 32768.0;

    // Everything outside the loaded frames reads as silence.
    static float value_at(const SAMPLE_DATA& sample, long long index)
    {
        return index >= 0 && index < 2LL * sample.length ? sample.values[static_cast<size_t>(index)] : 0.0f;
    }
};

inline bool SAMPLER::play(const SAMPLE_DATA& sample, const SAMPLER_SETTINGS& set, bool synced, const float* pitch,
                          const float* amp, const float* speed_mod)
{
    if (synced)
        position = 0.0f;
    // A 440 Hz pitch plays at `speed`.
    float S = pitch ? static_cast<float>(*pitch / kPitchOfSpeedOne + set.speed - 1) : set.speed;
    float V = set.volume;
    if (amp)
        V = V * *amp + set.volume;
    if (speed_mod)
        S = S * *speed_mod + set.speed;
    // MOD_PHASE may be linked, but the offset it would move plays no part in playback.
    const float D = std::fabs(S);

    const int len = sample.length;
    bool ended = false;
    // The end test scales the position by the speed once more: speed 1 plays half the frames.
    if (2.0f * position * D > static_cast<float>(2 * len)) {
        position = 0.0f;
        ended = true;
    }
    if (trunc_i32(position) > 2 * len)
        position = static_cast<float>(2 * len);
    const long long i = trunc_i32(position);
    if (set.mode == FORWARD_ONCE || set.mode == FORWARD_LOOP)
        value = static_cast<float>(value_at(sample, i) * V / kFullScale);
    else if (set.mode == BACKWARD_ONCE || set.mode == BACKWARD_LOOP)
        value = static_cast<float>(value_at(sample, 2LL * len - i) * V / kFullScale);
    position = position + 2.0f * D;
    return ended;
}

// The render plan's kernel for the sample players that close a gate, with their gates' drivers
// and the players that read those gates: stepped one frame at a time in the kind order (the
// drivers, then the players), the gates read and closed in the drivers' own words, as the steps
// do, every other input read from the block's frames. A sequencer whose sync comes from no other
// driver runs its block first, passing over the frames that only count (its steps never read
// its gate); the frame-by-frame turn then sets its gate word where its steps set it.
class GATED_PLAYERS : public BLOCK_STAGE {
public:
    void add(KEYBOARD& keyboard, const BLOCK_OUT& out);
    void add(SEQUENCER& sequencer, const BLOCK_READS& reads, const BLOCK_OUT& out);
    void add(SAMPLER& sampler, const BLOCK_READS& reads, float* out);
    void run(int count) override;

private:
    struct DRIVER {
        KEYBOARD* keyboard;
        SEQUENCER* sequencer;
        const int* syncs;
        BLOCK_OUT out;
        int* gate;
        // For a sequencer run ahead this block: the gate its steps set at each frame, or -1.
        std::vector<int> writes;
        bool ahead;
    };
    struct PLAYER {
        SAMPLER* sampler;
        const int* syncs;
        const float* pitch;
        const float* amp;
        const float* speed;
        float* out;
        SAMPLER_SETTINGS settings;
        const SAMPLE_DATA* sample;
    };
    // Which sequencers run their block ahead: those no other driver syncs.
    void choose_ahead();
    void step_drivers(int t);
    void step_players(int t);

    std::vector<DRIVER> drivers;
    std::vector<PLAYER> players;
};
