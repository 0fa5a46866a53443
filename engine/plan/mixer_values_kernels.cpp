// The render plan's kernels of the mixer, the constant and the patch's end: the steps of
// engine/mixer_values.cpp over a block, mutes and volumes read once.
#include <algorithm>
#include <cmath>

#include "engine/mixer_values.h"
#include "engine/shared_field.h"
#include "engine/simd.h"

namespace {

// The channels' terms added channel by channel, sixteen frames at a time held in registers
// rather than written back after every channel. Inlined into each instruction set's copy.
template <class TERM>
[[gnu::always_inline]] inline void sum(const float* const* inputs, const float* volumes, int n, float* out, int count, TERM term)
{
    constexpr int kFrames = 16;
    int t = 0;
    for (; t + kFrames <= count; t += kFrames) {
        float frames[kFrames] = {};
        for (int k = 0; k < n; k++) {
            const float* x = inputs[k] + t;
            for (int i = 0; i < kFrames; i++)
                frames[i] += term(x[i], volumes[k]);
        }
        std::copy_n(frames, kFrames, out + t);
    }
    for (int k = 0; k < n; k++)
        for (int i = t; i < count; i++)
            out[i] += term(inputs[k][i], volumes[k]);
}

// The term of a channel: divided by a count that is a power of two by multiplying by its
// inverse, or by the count itself; then the boost, then the volume.
struct SCALED {
    float operator()(float x, float volume) const { return x * inverse * boost * volume; }
    float inverse, boost;
};
struct DIVIDED {
    float operator()(float x, float volume) const { return x / n * boost * volume; }
    int n;
    float boost;
};

// Compiled for AVX2 as well, called where the processor has it: the divisions run eight to
// a vector, each lane the same operation.
template <class TERM>
[[gnu::target("avx2")]] void sum_avx2(const float* const* inputs, const float* volumes, int n, float* out, int count,
                                      TERM term)
{
    sum(inputs, volumes, n, out, count, term);
}

template <class TERM>
void sum_widest(const float* const* inputs, const float* volumes, int n, float* out, int count, TERM term)
{
    if (simd_width() == SIMD_SSE2)
        sum(inputs, volumes, n, out, count, term);
    else
        sum_avx2(inputs, volumes, n, out, count, term);
}

class MIXER_STAGE : public BLOCK_STAGE {
public:
    MIXER_STAGE(MIXER& mixer, const BLOCK_READS& reads, float* out) : mixer(mixer), out(out)
    {
        for (int i = 0; i < kMixerChannels; i++)
            channels[i] = reads.frames(mixer.channel[i].source);
    }

    void run(int count) override
    {
        std::fill(out, out + count, 0.0f);
        if (load_shared(mixer.power) == 0 || mixer.channel_count == 0)
            return;
        int live[kMixerChannels];
        int n = 0;
        // Panels write the mutes from their own thread while the patch plays.
        for (int i = 0; i < mixer.channel_count && i < kMixerChannels; i++)
            if (channels[i] && load_shared(mixer.mute[i]) != 1.0f)
                live[n++] = i;
        // The model's order of operations: x / n first, then the boost, then the volume, summed
        // channel by channel. A boost of 1 changes no product, and dividing by a power of two
        // is multiplying by its inverse.
        const float boost = n > 1 ? 1.5f : 1.0f;
        int exponent = 0;
        const bool power_of_two = n > 0 && std::frexp(n, &exponent) == 0.5;
        const float inverse = power_of_two ? 1.0f / static_cast<float>(n) : 0.0f;
        const float* inputs[kMixerChannels];
        float volumes[kMixerChannels];
        for (int k = 0; k < n; k++) {
            inputs[k] = channels[live[k]];
            volumes[k] = load_shared(mixer.volume[live[k]]);
        }
        if (power_of_two)
            sum_widest(inputs, volumes, n, out, count, SCALED{inverse, boost});
        else
            sum_widest(inputs, volumes, n, out, count, DIVIDED{n, boost});
    }

private:

    MIXER& mixer;
    const float* channels[kMixerChannels];
    float* out;
};

// A constant, or a patch's end copying its input; the kinds with one value to pass on.
class COPY_STAGE : public BLOCK_STAGE {
public:
    COPY_STAGE(const float* input, const float* constant, float* out) : input(input), constant(constant), out(out) {}

    void run(int count) override
    {
        if (input)
            std::copy(input, input + count, out);
        else
            std::fill(out, out + count, constant ? load_shared(*constant) : 0.0f);
    }

private:
    const float* input;
    const float* constant;
    float* out;
};

} // namespace

std::unique_ptr<BLOCK_STAGE> MIXER::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<MIXER_STAGE>(*this, reads, out);
}

std::unique_ptr<BLOCK_STAGE> CONSTANTE::block_stage(const BLOCK_READS&, float* out)
{
    return std::make_unique<COPY_STAGE>(nullptr, &constant, out);
}

std::unique_ptr<BLOCK_STAGE> SOUND_OUTPUT::block_stage(const BLOCK_READS& reads, float* out)
{
    return std::make_unique<COPY_STAGE>(reads.frames(source_of(in)), nullptr, out);
}
