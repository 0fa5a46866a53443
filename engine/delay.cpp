#include "engine/delay.h"

#include <algorithm>

namespace {

constexpr double kFramesPerMs = 44.1;

} // namespace

SFX_DELAY::SFX_DELAY() { set_time(250.0f); }

void SFX_DELAY::set_time(float ms)
{
    time = std::clamp(ms, kDelayShortestMs, kDelayLongestMs);
    const int frames = static_cast<int>(static_cast<double>(time) * kFramesPerMs);
    ring.assign(static_cast<size_t>(std::max(frames, 1)), 0.0f);
    index = 0;
}

int SFX_DELAY::evolue()
{
    if (!INPUT::source) {
        value = 0.0f;
        return 1;
    }
    const float x = *INPUT::source;
    // Single precision throughout: the ring holds what was heard, fed back once more.
    const float d = ring[index];
    ring[index] = x + d * feedback;
    if (++index == static_cast<int>(ring.size()))
        index = 0;
    value = x * (1.0f - mix) + d * mix;
    return 1;
}
