// Audio host: a 44100 Hz stream played by a server at another rate, through a real-time resampler.
#pragma once

#include <zita-resampler/resampler.h>

#include <cstdint>
#include <vector>

#include "host/sound_output.h"

// Sets a stereo resampler up from source_rate to server_rate at the quality every output uses; false when it
// cannot take the ratio. Allocates: never on the audio thread.
bool setup_resampler(Resampler& resampler, int source_rate, int server_rate);

// One server rate's resampler and buffers: made and set up off the audio thread, then used by it only.
class RateBridge {
public:
    // False when the resampler cannot take this ratio; nothing is played then.
    bool setup(int source_rate, int server_rate);

    int server_rate() const { return server_rate_; }
    // The source frame (counted from the bridge's first) that sounds at server frame `frame`.
    long long source_frame(long long frame) const;
    // Source frames the sound is late by: the silence given first less the half filter it is read ahead of.
    int latency() const { return primed_ / 2 + 1; }

    // Renders `frames` server frames into left and right; event i of `count` (in time order, offset_of(i) its
    // server frame inside this period) is applied before the source frame its time maps to. Never allocates.
    template <class OffsetOf, class Apply>
    void play(StreamSource& source, float* left, float* right, int frames, int count, OffsetOf offset_of, Apply apply);

private:
    // Server frames resampled at a time: the buffers are sized for it.
    static constexpr int kChunk = 256;

    // Renders `n` source frames into the input buffer, applying the events due before each.
    template <class OffsetOf, class Apply>
    int render_source(StreamSource& source, int n, long long first, int count, int applied, long long base,
                      OffsetOf offset_of, Apply apply);
    void append(StreamSource& source, int n);
    void resample(float* left, float* right, int n);

    Resampler resampler_;
    int source_rate_ = 0;
    int server_rate_ = 0;
    int primed_ = 0;
    long long played_ = 0; // server frames played
    std::vector<float> input_;  // interleaved stereo frames waiting for the resampler
    int waiting_ = 0;
    std::vector<float> output_; // interleaved stereo, one chunk
    std::vector<std::int16_t> scratch_;
};

template <class OffsetOf, class Apply>
void RateBridge::play(StreamSource& source, float* left, float* right, int frames, int count, OffsetOf offset_of,
                      Apply apply)
{
    const long long period = played_;
    int applied = 0;
    for (int done = 0; done < frames;) {
        const int n = frames - done < kChunk ? frames - done : kChunk;
        const long long first = source_frame(played_);
        const long long end = source_frame(played_ + n);
        // Events whose frame maps past this chunk's source frames wait for the next chunk.
        int due = applied;
        while (due < count && period + static_cast<long long>(offset_of(due)) < played_ + n)
            due++;
        applied = render_source(source, static_cast<int>(end - first), first, due, applied, period, offset_of, apply);
        resample(left + done, right + done, n);
        played_ += n;
        done += n;
    }
    for (; applied < count; applied++)
        apply(applied);
}

template <class OffsetOf, class Apply>
int RateBridge::render_source(StreamSource& source, int n, long long first, int count, int applied, long long base,
                              OffsetOf offset_of, Apply apply)
{
    int rendered = 0;
    for (;;) {
        while (applied < count && source_frame(base + static_cast<long long>(offset_of(applied))) <= first + rendered)
            apply(applied++);
        const long long due =
            applied < count ? source_frame(base + static_cast<long long>(offset_of(applied))) - first : n;
        const int end = due < n ? static_cast<int>(due) : n;
        append(source, end - rendered);
        rendered = end;
        if (rendered >= n)
            return applied;
    }
}
