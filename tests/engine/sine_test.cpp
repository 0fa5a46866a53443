#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/ports.h"
#include "engine/sine.h"
#include "engine/sine_kernels.h"

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using Kernel = void (*)(const float*, const double*, float*, int);

// The dispatching entry, and the SSE2 kernel that processors without AVX2 run.
std::vector<std::pair<const char*, Kernel>> kernels()
{
    std::vector<std::pair<const char*, Kernel>> all = {{"dispatch", scaled_sines}, {"sse2", sse2_scaled_sines}};
    if (__builtin_cpu_supports("avx2"))
        all.push_back({"avx2", avx2_scaled_sines});
    if (__builtin_cpu_supports("avx512f"))
        all.push_back({"avx512", avx512_scaled_sines});
    return all;
}

} // namespace

// The oscillator's phase runs over [-1, 1] and enters the sine as phase * 2 pi + offset;
// every float of the phase grid below is met, with the offsets and amounts patches use.
TEST(Sine, ScaledSinesRoundAsTheCLibraryOnTenMillionPhases)
{
    constexpr int kPhases = 2'000'000;
    // A large offset turns the sine through many half turns before the phase's own.
    const float offsets[] = {0.0f, 0.25f, -1.5f, 3.0f, -5000.0f};
    std::vector<float> amounts(kPhases), out(kPhases);
    std::vector<double> phases(kPhases);
    for (const auto& [kernel_name, kernel] : kernels()) {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> amount_of(-1.0f, 1.0f);
        for (float offset : offsets) {
            for (int i = 0; i < kPhases; i++) {
                const float p = -1.0f + 2.0f * static_cast<float>(i) / kPhases;
                phases[i] = p * kTwoPi + offset;
                amounts[i] = i % 7 == 0 ? 1.0f : amount_of(random);
            }
            // No value of an earlier run is left to pass for one the kernel did not write.
            std::fill(out.begin(), out.end(), NAN);
            kernel(amounts.data(), phases.data(), out.data(), kPhases);
            for (int i = 0; i < kPhases; i++) {
                const auto expected = static_cast<float>(amounts[i] * std::sin(phases[i]));
                ASSERT_TRUE(same_bits(out[i], expected))
                    << kernel_name << ": phase " << phases[i] << ", amount " << amounts[i];
            }
        }
    }
}

TEST(Sine, EdgeValuesRoundAsTheCLibrary)
{
    const double phases[] = {0.0, -0.0, 1e-30, 3.141592653589793, -3.141592653589793, kTwoPi, 1e6,
                             INFINITY, NAN, 5e-324, 1.5707963267948966};
    const float amounts[] = {1.0f, -1.0f, 0.0f, 0.5f, INFINITY, 1e-40f, -0.0f, 1.0f, 1.0f, 1.0f, 0.7f};
    constexpr int n = sizeof phases / sizeof phases[0];
    for (const auto& [kernel_name, kernel] : kernels()) {
        float out[n];
        kernel(amounts, phases, out, n);
        for (int i = 0; i < n; i++) {
            const auto expected = static_cast<float>(amounts[i] * std::sin(phases[i]));
            EXPECT_TRUE(same_bits(out[i], expected) || (std::isnan(out[i]) && std::isnan(expected)))
                << kernel_name << ": " << i;
        }
    }
}

// Oscillators turned and sined together, a block at a time, against the oscillator's own
// float turn and the C library: amounts from 0 and subnormal to past 1, negative ones,
// offsets inside and beyond the range the kernel takes without a test, and slow steps that
// bring the phase close to 0.
TEST(Sine, TurnedSinesRoundAsTheCLibrary)
{
    constexpr int kOscillators = 24;
    constexpr int kBlocks = 6000;
    const float amounts[] = {0.5f, 1.0f, -0.75f, 0.0f, 1e-40f, 3.0f, 1e-30f, 0.001f};
    const float offsets[] = {0.0f, 0.25f, -1.5f, 3.0f, 5000.0f, 0x1p19f, -0x1p19f, 0x1p21f};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> step_of(-0.2f, 0.2f);
    for (bool far : {false, true}) {
        SCOPED_TRACE(far ? "an offset beyond the range" : "offsets in range");
        float phases[kOscillators], steps[kOscillators], offset[kOscillators], amount[kOscillators];
        for (int k = 0; k < kOscillators; k++) {
            phases[k] = 0.0f;
            steps[k] = k % 5 == 0 ? 1e-9f * static_cast<float>(k + 1) : step_of(random);
            offset[k] = offsets[k % (far ? 8 : 7)];
            amount[k] = amounts[k % 8];
        }
        std::vector<std::vector<float>> frames(kOscillators, std::vector<float>(kBlockFrames));
        float* outs[kOscillators];
        for (int k = 0; k < kOscillators; k++)
            outs[k] = frames[k].data();
        float expected_phases[kOscillators];
        std::memcpy(expected_phases, phases, sizeof phases);
        for (int b = 0; b < kBlocks; b++) {
            if (!turned_sines(phases, steps, offset, amount, outs, kOscillators, kBlockFrames))
                GTEST_SKIP() << "no AVX-512 here";
            for (int t = 0; t < kBlockFrames; t++)
                for (int k = 0; k < kOscillators; k++) {
                    float& p = expected_phases[k];
                    p = p + steps[k];
                    if (p > 1.0f)
                        p = -1.0f;
                    const auto expected = static_cast<float>(amount[k] * std::sin(p * kTwoPi + offset[k]));
                    ASSERT_TRUE(same_bits(frames[k][t], expected))
                        << "oscillator " << k << ", block " << b << ", frame " << t << ": " << frames[k][t]
                        << " against " << expected;
                }
        }
    }
}

namespace {

using PairKernel = void (*)(const double*, double*, double*, int);

std::vector<std::pair<const char*, PairKernel>> pair_kernels()
{
    std::vector<std::pair<const char*, PairKernel>> all = {{"dispatch", library_sines_cosines}};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        all.push_back({"avx2", avx2_sines_cosines});
    if (__builtin_cpu_supports("avx512f"))
        all.push_back({"avx512", avx512_sines_cosines});
    return all;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every angle through the kernel in runs of uneven lengths, each result against the C library.
void expect_library_pairs(PairKernel kernel, const std::vector<double>& angles, const char* name)
{
    std::vector<double> sines(angles.size()), cosines(angles.size());
    for (size_t i = 0; i < angles.size();) {
        const int n = std::min<int>(1 + static_cast<int>(i % 71), static_cast<int>(angles.size() - i));
        kernel(&angles[i], &sines[i], &cosines[i], n);
        i += n;
    }
    for (size_t i = 0; i < angles.size(); i++) {
        ASSERT_TRUE(same_bits(sines[i], std::sin(angles[i]))) << name << ": sin " << std::hexfloat << angles[i];
        ASSERT_TRUE(same_bits(cosines[i], std::cos(angles[i]))) << name << ": cos " << std::hexfloat << angles[i];
    }
}

} // namespace

// A filter's angle is 2 pi cutoff / 44100: cut-offs swept below zero and past the quarter turn
// where the series hands over, and small angles down to where it stops.
TEST(Sine, FilterAnglesGiveTheCLibrarysSinesAndCosines)
{
    constexpr int kAngles = 5'000'000;
    std::vector<double> angles(kAngles);
    std::mt19937_64 random(17);
    std::uniform_real_distribution<float> cutoff_of(-3000.0f, 8000.0f);
    std::uniform_real_distribution<double> exponent_of(-32.0, 0.0);
    for (int i = 0; i < kAngles; i++)
        angles[i] = i % 2 ? kTwoPi * cutoff_of(random) / 44100.0 : std::exp2(exponent_of(random));
    for (const auto& [name, kernel] : pair_kernels())
        expect_library_pairs(kernel, angles, name);
}

// Every positive float cut-off from 1e-5 Hz to 6000 Hz, past both ends of the series, and
// every 61st negative one: a filter's angles are of floats, so this is all of them.
TEST(Sine, EveryFilterAngleOfTheSeriesGivesTheCLibrarysSinesAndCosines)
{
    auto kernels = pair_kernels();
    kernels.erase(kernels.begin());
    if (kernels.empty())
        GTEST_SKIP() << "the C library computes every angle here";
    const auto bits_of = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    constexpr int kRun = 1 << 16;
    constexpr int kAngles = kRun + kRun / 61 + 1;
    std::vector<double> angles(kAngles), sines(kAngles), cosines(kAngles), want_sines(kAngles), want_cosines(kAngles);
    const std::uint32_t last = bits_of(6000.0f);
    for (std::uint32_t from = bits_of(1e-5f); from <= last; from += kRun) {
        int n = 0;
        const auto add = [&](float cutoff) {
            angles[n] = kTwoPi * cutoff / 44100.0;
            want_sines[n] = std::sin(angles[n]);
            want_cosines[n] = std::cos(angles[n]);
            n++;
        };
        for (std::uint32_t b = from; b < from + kRun && b <= last; b++) {
            float cutoff;
            std::memcpy(&cutoff, &b, sizeof cutoff);
            add(cutoff);
            if (b % 61 == 0)
                add(-cutoff);
        }
        for (const auto& [name, kernel] : kernels) {
            kernel(angles.data(), sines.data(), cosines.data(), n);
            for (int i = 0; i < n; i++) {
                ASSERT_TRUE(same_bits(sines[i], want_sines[i])) << name << ": sin " << std::hexfloat << angles[i];
                ASSERT_TRUE(same_bits(cosines[i], want_cosines[i])) << name << ": cos " << std::hexfloat << angles[i];
            }
        }
    }
}

TEST(Sine, FilterAngleEdgesGiveTheCLibrarysSinesAndCosines)
{
    std::vector<double> angles = {0.0, -0.0, 0x1p-27, std::nextafter(0x1p-27, 0.0), -0x1p-27, 0.785,
                                  std::nextafter(0.785, 1.0), 0.7853981633974483, -0.785, 1e-300, 5e-324,
                                  INFINITY, -INFINITY, NAN, 1e300, 0x1.0p-26, 0.5, 0.25};
    for (const auto& [name, kernel] : pair_kernels())
        expect_library_pairs(kernel, angles, name);
}
