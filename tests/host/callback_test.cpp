#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "host/wave_viewer.h"

namespace {

// A patch whose output is a constant, counting its own frames.
struct ConstantPatch {
    explicit ConstantPatch(float v)
    {
        level = new CONSTANTE(v);
        add_front(patch.constantes, level);
        auto* out = new SOUND_OUTPUT;
        bind_input(out->in, level);
        add_front(patch.sound_outputs, out);
        publish_patch(&patch);
    }
    // The patch dies with the test: no later test may render it.
    ~ConstantPatch()
    {
        publish_patch(nullptr);
        CALLBACK_READY.store(0);
    }

    GENERATOR patch;
    CONSTANTE* level;
};

// An operation adding the level to its own previous output counts the frames.
BASIC_OPERATION* counter(ConstantPatch& p)
{
    auto* count = new BASIC_OPERATION;
    bind_input(count->in1, p.level);
    bind_input(count->in2, count);
    add_front(p.patch.operations, count);
    // A new module plays once the patch is published again.
    publish_patch(&p.patch);
    return count;
}

std::vector<std::int16_t> render(int bytes)
{
    std::vector<std::int16_t> buffer(bytes / 2, 0x55);
    instrument_callback(nullptr, buffer.data(), bytes, nullptr);
    return buffer;
}

// Each value's 16-bit sample: truncated toward zero, beyond [-1, 1] held at full scale, never
// wrapped around, and silence for a value that is not finite.
const struct {
    float v;
    std::int16_t sample;
} kConversions[] = {
    {0.5f, 16383},       {-1.0f, -32767},     {1.0f, 32767},         {0.0f, 0},
    {-0.5f, -16383},     {0.99999f, 32766},   {1.0000001f, 32767},   {1.5f, 32767},
    {-1.0000001f, -32767}, {-3.0f, -32767},   {65537.0f, 32767},     {1e10f, 32767},
    {-1e30f, -32767},    {NAN, 0},            {-NAN, 0},             {INFINITY, 0},
    {-INFINITY, 0},      {1e-30f, 0},         {-0.0f, 0},            {3.0517578e-05f, 0},
};

} // namespace

TEST(Callback, ConvertsByTruncationAndSaturates)
{
    for (const auto& c : kConversions) {
        ConstantPatch p(c.v);
        // Five frames: four converted side by side, one alone.
        const auto buffer = render(20);
        for (std::int16_t s : buffer)
            EXPECT_EQ(s, c.sample) << "value " << c.v;
    }
}

// Every value in every lane of the vectors and in the frames after the last whole vector.
TEST(Callback, EachFrameOfABlockConvertsAlone)
{
    constexpr int kCases = sizeof kConversions / sizeof kConversions[0];
    constexpr int kFrames = 11;
    for (int shift = 0; shift < kCases; shift++) {
        float block[kFrames];
        for (int i = 0; i < kFrames; i++)
            block[i] = kConversions[(i + shift) % kCases].v;
        std::int16_t samples[2 * kFrames + 1];
        samples[2 * kFrames] = 0x55;
        store_frames(block, samples, kFrames);
        for (int i = 0; i < kFrames; i++) {
            const auto& c = kConversions[(i + shift) % kCases];
            EXPECT_EQ(samples[2 * i], c.sample) << "value " << c.v << " at frame " << i;
            EXPECT_EQ(samples[2 * i + 1], c.sample) << "value " << c.v << " at frame " << i;
        }
        EXPECT_EQ(samples[2 * kFrames], 0x55) << "nothing past the block";
    }
}

TEST(Callback, NotReadyLeavesBufferAndPatchAlone)
{
    ConstantPatch p(0.5f);
    BASIC_OPERATION* count = counter(p);
    CALLBACK_READY.store(0);
    for (std::int16_t s : render(64))
        EXPECT_EQ(s, 0x55);
    EXPECT_EQ(count->value, 0.0f);
}

TEST(Callback, StepsThePatchOncePerStereoFrame)
{
    ConstantPatch p(1.0f);
    BASIC_OPERATION* count = counter(p);
    render(12288);
    EXPECT_EQ(count->value, 3072.0f);
    render(10);
    EXPECT_EQ(count->value, 3074.0f) << "length / 4 frames, by integer division";
}
