// The delay's time changed while it plays: the new ring is made on the changing thread and swapped
// in whole, and the old one freed only once the sound thread has let go of it (run under the
// thread sanitizer, a ring resized under the player is a reported race).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/delay.h"
#include "engine/generator.h"
#include "engine/mixer_values.h"
#include "engine/plan/render_plan.h"

namespace {

// A constant 1 through a delay heard alone (no feedback, all echo): silence for the ring's
// length, then 1.
void build(GENERATOR& patch)
{
    auto* one = new CONSTANTE(1.0f);
    add_front(patch.constantes, one);
    auto* delay = new SFX_DELAY;
    delay->INPUT::source = &one->value;
    delay->feedback = 0.0f;
    delay->mix = 1.0f;
    add_front(patch.delays, delay);
    auto* out = new SOUND_OUTPUT;
    bind_input(out->in, delay);
    add_front(patch.sound_outputs, out);
}

} // namespace

TEST(Delay, TimeChangedWhilePlayingSwapsInAWholeRing)
{
    // Module by module, and through the plan's kernel.
    for (bool planned : {false, true}) {
        SCOPED_TRACE(planned ? "plan" : "steps");
        GENERATOR patch;
        build(patch);
        SFX_DELAY& delay = *patch.delays.front();
        RENDER_PLAN plan(patch);
        float block[kBlockFrames];
        const auto play = [&] {
            if (planned) {
                plan.render(block, kBlockFrames);
            } else {
                for (float& v : block) {
                    patch.evolue();
                    v = patch.value;
                }
            }
        };
        std::atomic<bool> done{false};
        std::thread sound([&] {
            while (!done.load())
                play();
        });
        for (int i = 0; i < 2000; i++)
            delay.set_time(static_cast<float>(1 + i % 7));
        done.store(true);
        sound.join();
        delay.set_time(1.0f);
        // 1 ms is 44 frames: the fresh ring plays 44 silent frames, then the input.
        ASSERT_EQ(delay.ring.peek().frames.size(), 44u);
        std::vector<float> heard;
        for (int b = 0; b < 2; b++) {
            play();
            heard.insert(heard.end(), block, block + kBlockFrames);
        }
        for (int t = 0; t < 2 * kBlockFrames; t++)
            ASSERT_EQ(heard[static_cast<size_t>(t)], t < 44 ? 0.0f : 1.0f) << "frame " << t;
    }
}
