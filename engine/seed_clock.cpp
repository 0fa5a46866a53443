#include "engine/seed_clock.h"

#include <chrono>

namespace {

constexpr long long kFramesPerSecond = 44100;

// Counts from the program's start, as SDL's clock does from its own; the engine loads no SDL,
// so renderers start without it.
class WALL_CLOCK : public SEED_CLOCK {
public:
    unsigned milliseconds() const override
    {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

const WALL_CLOCK program_clock;

} // namespace

const SEED_CLOCK& wall_clock() { return program_clock; }

unsigned RENDER_CLOCK::milliseconds() const
{
    return offset_ + static_cast<unsigned>(frames_ * 1000 / kFramesPerSecond);
}
