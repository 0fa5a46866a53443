#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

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
        long checked = 0;
        for (float offset : offsets) {
            for (int i = 0; i < kPhases; i++) {
                const float p = -1.0f + 2.0f * static_cast<float>(i) / kPhases;
                phases[i] = p * kTwoPi + offset;
                amounts[i] = i % 7 == 0 ? 1.0f : amount_of(random);
            }
            kernel(amounts.data(), phases.data(), out.data(), kPhases);
            for (int i = 0; i < kPhases; i++) {
                const auto expected = static_cast<float>(amounts[i] * std::sin(phases[i]));
                ASSERT_TRUE(same_bits(out[i], expected))
                    << kernel_name << ": phase " << phases[i] << ", amount " << amounts[i];
            }
            checked += kPhases;
        }
        EXPECT_EQ(checked, 10'000'000) << kernel_name;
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
