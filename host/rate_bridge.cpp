#include "host/rate_bridge.h"

#include <algorithm>

namespace {

// Taps each side of the interpolation filter: zita-resampler's highest quality.
constexpr unsigned kHalfLength = 96;
constexpr unsigned kChannels = 2;
constexpr float kFromSixteenBits = 1.0f / 32768.0f;

} // namespace

bool setup_resampler(Resampler& resampler, int source_rate, int server_rate)
{
    return resampler.setup(static_cast<unsigned>(source_rate), static_cast<unsigned>(server_rate), kChannels,
                           kHalfLength) == 0;
}

bool RateBridge::setup(int source_rate, int server_rate)
{
    if (!setup_resampler(resampler_, source_rate, server_rate))
        return false;
    source_rate_ = source_rate;
    server_rate_ = server_rate;
    played_ = 0;
    // A fresh resampler reads a whole filter length before its first output: given in silence, a chunk's own
    // source frames always give its whole output.
    primed_ = resampler_.inpsize();
    const int per_chunk = static_cast<int>(source_frame(kChunk)) + 2;
    input_.assign(kChannels * static_cast<size_t>(primed_ + per_chunk + resampler_.inpsize()), 0.0f);
    waiting_ = primed_;
    output_.assign(kChannels * kChunk, 0.0f);
    scratch_.assign(kChannels * static_cast<size_t>(per_chunk), 0);
    return true;
}

long long RateBridge::source_frame(long long frame) const
{
    return frame * source_rate_ / server_rate_;
}

void RateBridge::append(StreamSource& source, int n)
{
    const int most = source.max_frames();
    for (int done = 0; done < n;) {
        const int part = std::min({most, n - done, static_cast<int>(scratch_.size() / kChannels)});
        source.fill(scratch_.data(), part);
        float* to = input_.data() + kChannels * static_cast<size_t>(waiting_);
        for (int i = 0; i < static_cast<int>(kChannels) * part; i++)
            to[i] = scratch_[i] * kFromSixteenBits;
        waiting_ += part;
        done += part;
    }
}

void RateBridge::resample(float* left, float* right, int n)
{
    resampler_.inp_count = static_cast<unsigned>(waiting_);
    resampler_.inp_data = input_.data();
    resampler_.out_count = static_cast<unsigned>(n);
    resampler_.out_data = output_.data();
    resampler_.process();
    const int made = n - static_cast<int>(resampler_.out_count);
    for (int i = 0; i < made; i++) {
        left[i] = output_[kChannels * i];
        right[i] = output_[kChannels * i + 1];
    }
    // Never reached with the priming above; a hole is still better than stale samples.
    std::fill(left + made, left + n, 0.0f);
    std::fill(right + made, right + n, 0.0f);
    const int used = waiting_ - static_cast<int>(resampler_.inp_count);
    std::copy(input_.begin() + kChannels * used, input_.begin() + kChannels * waiting_, input_.begin());
    waiting_ -= used;
}
