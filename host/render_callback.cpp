#include "host/wave_viewer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/generator.h"
#include "engine/plan/render_plan.h"
#include "host/midi.h"

int Frequency = 44100;
int BufferSize = 12288;
GENERATOR* main_gen = nullptr;
int DISPLAY_OSCILLO = 0;
void (*callback_trace)(float v, int length) = nullptr;

namespace {

constexpr double kFullScale = 32767.0;

// The 16-bit sample of a frame, truncated toward zero; beyond [-1, 1] it stays at full scale
// rather than wrapping around, and a value that is no number at all is silence.
std::int16_t pcm(float v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int16_t>(static_cast<double>(std::clamp(v, -1.0f, 1.0f)) * kFullScale);
}

} // namespace

// Four frames at a time, each lane as pcm() gives it.
void store_frames(const float* block, std::int16_t* samples, int count)
{
    const __m128d scale = _mm_set1_pd(kFullScale);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(block + i);
        // x - x is 0 for a finite x only; the clamp's NaN lanes are masked with the rest.
        const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps());
        const __m128 clamped =
            _mm_and_ps(finite, _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), v)));
        const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(clamped), scale));
        const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(clamped, clamped)), scale));
        const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 2 * i), _mm_unpacklo_epi16(words, words));
    }
    for (; i < count; i++)
        samples[2 * i] = samples[2 * i + 1] = pcm(block[i]);
}

void publish_patch(GENERATOR* patch)
{
    main_gen = patch;
    playing_plan.publish(patch);
    CALLBACK_READY.store(1, std::memory_order_release);
}

int instrument_callback(FSOUND_STREAM*, void* buffer, int length, void*)
{
    if (CALLBACK_READY.load(std::memory_order_acquire) == 0)
        return 1;
    auto* samples = static_cast<std::int16_t*>(buffer);
    const int frames = length / 4;
    RENDER_PLAN* plan = playing_plan.enter();
    // While a patch is being reloaded there is no plan: silence.
    if (!plan)
        std::fill(samples, samples + 2 * frames, std::int16_t{0});
    else
        apply_queued_midi(*main_gen);
    float block[kBlockFrames];
    // The trace draws from the shared random sequence after each frame, between the noises' draws.
    const int block_frames = DISPLAY_OSCILLO == 1 ? 1 : kBlockFrames;
    for (int start = 0; plan && start < frames; start += block_frames) {
        const int count = frames - start < block_frames ? frames - start : block_frames;
        plan->render(block, count);
        store_frames(block, samples + 2 * start, count);
        if (DISPLAY_OSCILLO == 1 && callback_trace)
            for (int i = 0; i < count; i++)
                callback_trace(block[i], length);
    }
    playing_plan.leave();
    return 1;
}
