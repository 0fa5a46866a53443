// The 44100 Hz stream played at other server rates: pitch, continuity, latency and where MIDI events land.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/rate_bridge.h"

namespace {

constexpr int kSourceRate = 44100;
constexpr double kTone = 441.0;
constexpr double kAmplitude = 16000.0;
constexpr double kPi = 3.14159265358979323846;

// A 441 Hz sine that counts its frames and records the frame before which each MIDI message came.
class Tone : public StreamSource {
public:
    void fill(std::int16_t* frames, int frame_count) override
    {
        for (int i = 0; i < frame_count; i++, frame_++)
            frames[2 * i] = frames[2 * i + 1] = static_cast<std::int16_t>(
                std::lrint(kAmplitude * std::sin(2 * kPi * kTone * static_cast<double>(frame_) / kSourceRate)));
    }
    int max_frames() const override { return 100; }
    void midi(const unsigned char*, std::size_t) override { events.push_back(frame_); }

    std::vector<long long> events;

private:
    long long frame_ = 0;
};

double expected(const RateBridge& bridge, long long frame)
{
    const double source_time = static_cast<double>(frame) * kSourceRate / bridge.server_rate() - bridge.latency();
    return source_time < 0 ? 0.0 : kAmplitude / 32768.0 * std::sin(2 * kPi * kTone * source_time / kSourceRate);
}

} // namespace

// Every rate and period size: after the latency the output is the sine at its pitch, sample for sample within
// the 16-bit step, with no hole between periods.
TEST(RateBridge, PlaysTheStreamAtThePitchWithNoGap)
{
    for (int rate : {48000, 88200, 96000, 192000, 22050}) {
        for (int period : {1, 64, 256, 1000, 4096}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, periods of " + std::to_string(period));
            RateBridge bridge;
            ASSERT_TRUE(bridge.setup(kSourceRate, rate));
            Tone tone;
            std::vector<float> left(period), right(period);
            const long long total = rate / 2;
            double worst = 0;
            long long at = 0;
            for (; at < total; at += period) {
                bridge.play(tone, left.data(), right.data(), period, 0, [](int) { return 0; }, [](int) {});
                for (int i = 0; i < period; i++) {
                    ASSERT_EQ(left[i], right[i]);
                    // The filter's own ripple settles within its length after the first sound.
                    if (at + i > 2 * bridge.latency() * rate / kSourceRate)
                        worst = std::max(worst, std::abs(left[i] - expected(bridge, at + i)));
                }
            }
            EXPECT_LT(worst, 2e-4);
        }
    }
}

// MIDI events at server frames inside periods apply before the source frame their time maps to, whatever the
// period and wherever the chunk boundaries fall; the last offsets of a period map past its source frames.
TEST(RateBridge, EventsLandAtTheFrameTheirTimeMapsTo)
{
    const int offsets[] = {0, 1, 255, 256, 257, 511, 600, 1023};
    for (int rate : {48000, 96000, 192000}) {
        for (int period : {1024, 2048}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, periods of " + std::to_string(period));
            RateBridge bridge;
            ASSERT_TRUE(bridge.setup(kSourceRate, rate));
            Tone tone;
            std::vector<float> left(period), right(period);
            std::vector<long long> expected;
            for (int p = 0; p < 3; p++) {
                for (int t : offsets)
                    expected.push_back(static_cast<long long>(p * period + t) * kSourceRate / rate);
                bridge.play(tone, left.data(), right.data(), period, static_cast<int>(std::size(offsets)),
                            [&](int i) { return offsets[i]; },
                            [&](int) { tone.midi(nullptr, 0); });
            }
            EXPECT_EQ(tone.events, expected);
        }
    }
}
