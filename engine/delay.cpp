// The echo's step; its kernel is in engine/plan/delay_kernels.cpp.
#include "engine/delay.h"

#include <algorithm>

namespace {

constexpr double kFramesPerMs = 44.1;

} // namespace

SFX_DELAY::SFX_DELAY() { set_time(250.0f); }

void SFX_DELAY::set_time(float ms)
{
    // Clamped before the ring is sized: 250 ms gives 11025 frames, and the shortest time, 1 ms,
    // gives 44.
    time = std::clamp(ms, kDelayShortestMs, kDelayLongestMs);
    const int frames = static_cast<int>(static_cast<double>(time) * kFramesPerMs);
    ring.replace(new DELAY_RING(std::max(frames, 1)));
}

int SFX_DELAY::evolue()
{
    if (!INPUT::source) {
        value = 0.0f;
        return 1;
    }
    // Each hold is paired with the let_go below. The index is passed by reference, so the place in
    // the ring carries over to the next frame.
    DELAY_RING& held = ring.hold();
    value = echo(held.frames.data(), static_cast<int>(held.frames.size()), held.index, *INPUT::source, feedback,
                 mix);
    ring.let_go();
    return 1;
}
