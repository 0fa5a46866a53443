#include "host/wave_viewer.h"

#include <algorithm>
#include <cstdint>

#include "engine/generator.h"
#include "engine/numeric.h"
#include "engine/render_plan.h"

int Frequency = 44100;
int BufferSize = 12288;
GENERATOR* main_gen = nullptr;
std::atomic<int> CALLBACK_READY{0};
int DISPLAY_OSCILLO = 0;
void (*callback_trace)(float v, int length) = nullptr;

namespace {

constexpr double kFullScale = 32767.0;

} // namespace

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
    float block[kBlockFrames];
    // The trace draws from the shared random sequence after each frame, between the noises' draws.
    const int block_frames = DISPLAY_OSCILLO == 1 ? 1 : kBlockFrames;
    for (int start = 0; plan && start < frames; start += block_frames) {
        const int count = frames - start < block_frames ? frames - start : block_frames;
        plan->render(block, count);
        for (int i = 0; i < count; i++) {
            const float v = block[i];
            // Truncated, not clipped: values beyond [-1, 1] wrap in the 16-bit store.
            const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(trunc_i32(static_cast<double>(v) * kFullScale)));
            samples[2 * (start + i)] = s;
            samples[2 * (start + i) + 1] = s;
            if (DISPLAY_OSCILLO == 1 && callback_trace)
                callback_trace(v, length);
        }
    }
    playing_plan.leave();
    return 1;
}
