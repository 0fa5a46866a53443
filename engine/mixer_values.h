// Synthesis engine: mixer, constants, variables, value probes, operations and patch ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/block.h"
#include "engine/numeric.h"
#include "engine/shared_field.h"

constexpr int kMixerChannels = 24;

// What a mixer's sum holds to over a block: its live channels' words and volumes.
struct MIXER_HELD {
    int n;
    const float* words[kMixerChannels];
    float volumes[kMixerChannels];
};

class MIXER : public OUTPUT {
public:
    MIXER();
    int evolue() override;
    // Whether channel i is summed: linked and not muted.
    bool live(int i) const;
    // A live channel's term among n: x / n first, then the boost, then the volume.
    static float term(float x, int n, float volume) { return n > 1 ? x / n * 1.5f * volume : x / n * volume; }
    // The live channels, read once for a block, then one frame's sum of their words.
    MIXER_HELD hold() const;
    static float sum_held(const MIXER_HELD& h);
    int write_desc_to_file(std::FILE* file);
    int ajoute_en_entree(OUTPUT* source, int index);
    // The render plan's kernel (engine/plan/mixer_values_kernels.cpp); mutes and volumes are read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

    int power = 1;
    char name[800] = "";
    int channel_count = 0;
    float volume[kMixerChannels];
    float mute[kMixerChannels] = {};
    INPUT channel[kMixerChannels];
};

inline bool MIXER::live(int i) const { return channel[i].source && load_shared(mute[i]) != 1.0f; }

inline float MIXER::sum_held(const MIXER_HELD& h)
{
    float sum = 0.0f;
    for (int k = 0; k < h.n; k++)
        sum += term(*h.words[k], h.n, h.volumes[k]);
    return sum;
}

class CONSTANTE : public OUTPUT {
public:
    explicit CONSTANTE(float v);
    int evolue() override;
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    int write_desc_to_file(std::FILE* file);

    float constant;
    char name[800] = "";
};

class VARIABLE : public OUTPUT, public INPUT {
public:
    explicit VARIABLE(float v);
    ~VARIABLE() override;
    VARIABLE(const VARIABLE&) = delete;
    VARIABLE& operator=(const VARIABLE&) = delete;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);
    // The render plan's kernel (engine/plan/value_kernels.cpp); the held value is read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

    INPUT* assign = nullptr;
    float held;
    char name[800] = "";
};

class VALEUR : public INPUT, public OUTPUT {
public:
    VALEUR();
    int evolue() override;
    int write_desc_to_file(std::FILE* file);
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);

    float shown = 0.0f;
    char name[800] = "";
};

class OPERATION : public OUTPUT {
public:
    OPERATION();
    ~OPERATION() override;
    OPERATION(const OPERATION&) = delete;
    OPERATION& operator=(const OPERATION&) = delete;
    int evolue() override;

    INPUT* in2 = nullptr;
    INPUT* in1 = nullptr;
    INPUT* in_if = nullptr;
    char name[800] = "";
};

class BASIC_OPERATION : public OPERATION {
public:
    BASIC_OPERATION() = default;
    int evolue() override;
    int write_desc_to_file(std::FILE* file);
    // The render plan's kernel (engine/plan/value_kernels.cpp); the row is read once a block.
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    // Row `type` of a (in2) and b (in1), c choosing for row 17; rows past the table keep `previous`.
    static float operate(int type, float a, float b, float c, float previous);

    int type = 1;
};

// Inline, so that the kernel's loop over a block takes the row's branch once.
inline float BASIC_OPERATION::operate(int type, float a, float b, float c, float previous)
{
    const auto as_float = [](std::int32_t v) { return static_cast<float>(v); };
    const std::int32_t ia = trunc_i32(a);
    const std::int32_t ib = trunc_i32(b);
    switch (type) {
    case 1: return a + b;
    case 2: return a - b;
    case 3: return a / b;
    case 4: return a * b;
    case 5: return as_float(ia & ib);
    // Rows 6, 8 and 10 are not the bitwise functions their names suggest; stored patches rely on them.
    case 6: return b == 0.0f ? as_float(ia & 1) : 0.0f;
    case 7: return as_float(ia | ib);
    case 8: return b == 0.0f ? as_float(ia | 1) : as_float(ia);
    case 9: return a == 0.0f ? 1.0f : 0.0f;
    case 10: return (ia != 0 || ib != 0) ? 1.0f : 0.0f;
    case 11: return a == b ? 1.0f : 0.0f;
    case 12: return a != b ? 1.0f : 0.0f;
    case 13: return a > b ? 1.0f : 0.0f;
    case 14: return a < b ? 1.0f : 0.0f;
    case 15: return a >= b ? 1.0f : 0.0f;
    case 16: return a <= b ? 1.0f : 0.0f;
    case 17: return c != 0.0f ? a : b;
    default: return previous;
    }
}

class SOUND_OUTPUT : public OUTPUT {
public:
    SOUND_OUTPUT();
    ~SOUND_OUTPUT() override;
    SOUND_OUTPUT(const SOUND_OUTPUT&) = delete;
    SOUND_OUTPUT& operator=(const SOUND_OUTPUT&) = delete;
    int evolue() override;
    std::unique_ptr<BLOCK_STAGE> block_stage(const BLOCK_READS& reads, float* out);
    int write_desc_to_file(std::FILE* file);

    INPUT* in = nullptr;
    char name[800] = "";
};

// The entry of a sub-patch: its container overwrites all three sources every frame.
// No patch-file kind creates one yet; the container keeps the place where it runs.
class SOUND_INPUT : public OUTPUT, public INPUT, public INPUT_GATE, public INPUT_SYNC {
public:
    int evolue() override;

    char name[800] = "";
};
