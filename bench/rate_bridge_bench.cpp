#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/rate_bridge.h"

namespace {

constexpr int kSourceRate = 44100;
constexpr int kServerRate = 48000;
constexpr int kPeriod = 256;
constexpr double kTone = 997.0; // shares no factor with either rate: every phase is met
constexpr double kAmplitude = 0.5;
constexpr double kPi = 3.14159265358979323846;

double sine(double frame) { return kAmplitude * std::sin(2 * kPi * kTone * frame / kSourceRate); }

class Tone : public StreamSource {
public:
    void fill(std::int16_t* frames, int frame_count) override
    {
        for (int i = 0; i < frame_count; i++, frame_++)
            frames[2 * i] = frames[2 * i + 1] = static_cast<std::int16_t>(std::lrint(32768.0 * sine(frame_)));
    }
    int max_frames() const override { return 1024; }
    void midi(const unsigned char*, std::size_t) override {}

private:
    long long frame_ = 0;
};

// THD+N in dB: what is left once the best sine at the tone's frequency (and any offset) is taken out, over
// that sine's power.
double thd_n_db(const std::vector<double>& y, int rate)
{
    double m[3][4] = {};
    for (size_t n = 0; n < y.size(); n++) {
        const double w = 2 * kPi * kTone * static_cast<double>(n) / rate;
        const double b[3] = {std::cos(w), std::sin(w), 1.0};
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                m[i][j] += b[i] * b[j];
            m[i][3] += b[i] * y[n];
        }
    }
    for (int i = 0; i < 3; i++) // Gauss-Jordan on a well-conditioned 3x3
        for (int k = 0; k < 3; k++)
            if (k != i) {
                const double f = m[k][i] / m[i][i];
                for (int j = 0; j < 4; j++)
                    m[k][j] -= f * m[i][j];
            }
    const double c = m[0][3] / m[0][0], s = m[1][3] / m[1][1], d = m[2][3] / m[2][2];
    double residual = 0;
    for (size_t n = 0; n < y.size(); n++) {
        const double w = 2 * kPi * kTone * static_cast<double>(n) / rate;
        residual += std::pow(y[n] - c * std::cos(w) - s * std::sin(w) - d, 2);
    }
    const double signal = (c * c + s * s) / 2 * static_cast<double>(y.size());
    return 10 * std::log10(residual / signal);
}

// The resampler alone, on a sine in floats: its own quality.
double resampler_thd_n()
{
    Resampler resampler;
    setup_resampler(resampler, kSourceRate, kServerRate);
    std::vector<float> in(2 * kSourceRate), out(2 * kServerRate);
    for (int i = 0; i < kSourceRate; i++)
        in[2 * i] = in[2 * i + 1] = static_cast<float>(sine(i));
    resampler.inp_count = kSourceRate;
    resampler.inp_data = in.data();
    resampler.out_count = kServerRate;
    resampler.out_data = out.data();
    resampler.process();
    std::vector<double> y;
    for (int i = kServerRate / 10; i < kServerRate * 9 / 10; i++)
        y.push_back(out[2 * i]);
    return thd_n_db(y, kServerRate);
}

} // namespace

// A second of a 16-bit 997 Hz stream played at 48000 Hz in JACK-sized periods. Counters: the THD+N of that
// output, of the same 16-bit sine at its own rate (the floor the stream's format sets), and of the resampler
// alone on floats.
static void BM_RateBridge48k(benchmark::State& state)
{
    std::vector<double> played;
    for (auto _ : state) {
        RateBridge bridge;
        bridge.setup(kSourceRate, kServerRate);
        Tone tone;
        std::vector<float> left(kPeriod), right(kPeriod);
        played.clear();
        for (int at = 0; at < kServerRate; at += kPeriod) {
            bridge.play(tone, left.data(), right.data(), kPeriod, 0, [](int) { return 0; }, [](int) {});
            played.insert(played.end(), left.begin(), left.end());
        }
        benchmark::DoNotOptimize(played.data());
    }
    state.counters["thd_n_db"] = thd_n_db({played.begin() + kServerRate / 10, played.begin() + kServerRate * 9 / 10},
                                          kServerRate);
    std::vector<double> source;
    for (int i = 0; i < kSourceRate; i++)
        source.push_back(std::lrint(32768.0 * sine(i)) / 32768.0);
    state.counters["source_thd_n_db"] = thd_n_db(source, kSourceRate);
    state.counters["resampler_thd_n_db"] = resampler_thd_n();
    state.SetItemsProcessed(state.iterations() * kServerRate);
}
BENCHMARK(BM_RateBridge48k)->Unit(benchmark::kMillisecond);
