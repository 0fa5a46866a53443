// Audio host: the ALSA output, the PCM devices of the ALSA configuration through libasound. A device that
// cannot play the stream's rate plays at its own, through the same resampler as JACK's.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "host/fsound.h"
#include "host/rate_bridge.h"
#include "host/sound_output.h"

namespace {

constexpr snd_pcm_uframes_t kPeriodFrames = 3072;
constexpr snd_pcm_uframes_t kBufferFrames = 3 * kPeriodFrames;
constexpr unsigned kChannels = 2;
// Stream frames resampled at a time: the buffers are made for it when the device is opened.
constexpr int kPiece = 1024;

// The stream's 16-bit samples in and out of the resampler's floats.
class Resampling {
public:
    bool setup(int stream_rate, int device_rate)
    {
        if (!setup_resampler(resampler_, stream_rate, device_rate))
            return false;
        input_.assign(kChannels * kPiece, 0.0f);
        const size_t most = static_cast<size_t>(kPiece) * static_cast<size_t>(device_rate) / stream_rate + 2;
        output_.assign(kChannels * most, 0.0f);
        samples_.assign(kChannels * most, 0);
        return true;
    }

    // Resamples up to kPiece frames; returns the device's frames made, in samples().
    int convert(const std::int16_t* frames, int frame_count)
    {
        for (int i = 0; i < static_cast<int>(kChannels) * frame_count; i++)
            input_[i] = frames[i] / 32768.0f;
        resampler_.inp_count = static_cast<unsigned>(frame_count);
        resampler_.inp_data = input_.data();
        resampler_.out_count = static_cast<unsigned>(output_.size() / kChannels);
        resampler_.out_data = output_.data();
        resampler_.process();
        const int made = static_cast<int>(output_.size() / kChannels - resampler_.out_count);
        for (int i = 0; i < static_cast<int>(kChannels) * made; i++)
            samples_[i] = static_cast<std::int16_t>(std::clamp(std::lrint(output_[i] * 32768.0f), -32768L, 32767L));
        return made;
    }
    const std::int16_t* samples() const { return samples_.data(); }

private:
    Resampler resampler_;
    std::vector<float> input_;
    std::vector<float> output_;
    std::vector<std::int16_t> samples_;
};

class AlsaSink : public SoundSink {
public:
    AlsaSink(snd_pcm_t* pcm, std::unique_ptr<Resampling> resampling) : pcm_(pcm), resampling_(std::move(resampling))
    {
    }
    ~AlsaSink() override
    {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }
    AlsaSink(const AlsaSink&) = delete;
    AlsaSink& operator=(const AlsaSink&) = delete;

    bool write(const std::int16_t* frames, int frame_count) override
    {
        if (!resampling_)
            return play(frames, frame_count);
        for (int done = 0; done < frame_count; done += kPiece) {
            const int made = resampling_->convert(frames + kChannels * done, std::min(kPiece, frame_count - done));
            if (!play(resampling_->samples(), made))
                return false;
        }
        return true;
    }

private:
    bool play(const std::int16_t* frames, int frame_count)
    {
        while (frame_count > 0) {
            const snd_pcm_sframes_t done = snd_pcm_writei(pcm_, frames, static_cast<snd_pcm_uframes_t>(frame_count));
            if (done < 0) {
                // An underrun or a suspend: recover and go on, so the stream never stops.
                if (snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0)
                    return false;
                continue;
            }
            frames += kChannels * done;
            frame_count -= static_cast<int>(done);
        }
        return true;
    }

    snd_pcm_t* pcm_;
    std::unique_ptr<Resampling> resampling_;
};

// The device's own rate nearest to the stream's: ALSA's converter is left out, the stream's resampler is better.
bool set_hardware(snd_pcm_t* pcm, unsigned* rate)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = kPeriodFrames;
    snd_pcm_uframes_t buffer = kBufferFrames;
    return snd_pcm_hw_params_any(pcm, hw) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, hw, kChannels) >= 0 &&
           snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) >= 0 &&
           snd_pcm_hw_params_set_rate_near(pcm, hw, rate, nullptr) >= 0 &&
           snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) >= 0 &&
           snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0;
}

// Playback starts once the buffer is full, so the first periods do not underrun.
bool set_software(snd_pcm_t* pcm)
{
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    return snd_pcm_get_params(pcm, &buffer, &period) >= 0 && snd_pcm_sw_params_current(pcm, sw) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer) >= 0 &&
           snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 && snd_pcm_sw_params(pcm, sw) >= 0;
}

std::string hint(void* entry, const char* key)
{
    char* text = snd_device_name_get_hint(entry, key);
    std::string value = text ? text : "";
    std::free(text);
    return value;
}

class AlsaOutput : public SoundOutput {
public:
    // "default" first, then every playback PCM the configuration names.
    std::vector<std::string> drivers() override
    {
        std::vector<std::string> names{"default"};
        void** hints = nullptr;
        if (snd_device_name_hint(-1, "pcm", &hints) < 0)
            return names;
        for (void** h = hints; *h; ++h) {
            const std::string name = hint(*h, "NAME");
            const std::string direction = hint(*h, "IOID");
            if (!name.empty() && name != "default" && (direction.empty() || direction == "Output"))
                names.push_back(name);
        }
        snd_device_name_free_hint(hints);
        return names;
    }

    std::unique_ptr<SoundSink> open(int driver, int rate, int* error) override
    {
        const std::vector<std::string> names = drivers();
        snd_pcm_t* pcm = nullptr;
        if (driver < 0 || driver >= static_cast<int>(names.size()) ||
            snd_pcm_open(&pcm, names[driver].c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            *error = kSoundInit;
            return nullptr;
        }
        unsigned device_rate = static_cast<unsigned>(rate);
        std::unique_ptr<Resampling> resampling;
        bool ready = set_hardware(pcm, &device_rate);
        if (ready && device_rate != static_cast<unsigned>(rate)) {
            resampling = std::make_unique<Resampling>();
            ready = resampling->setup(rate, static_cast<int>(device_rate));
        }
        if (!ready || !set_software(pcm)) {
            snd_pcm_close(pcm);
            *error = kSoundOutputFormat;
            return nullptr;
        }
        return std::make_unique<AlsaSink>(pcm, std::move(resampling));
    }
};

} // namespace

SoundOutput& alsa_output()
{
    static AlsaOutput output;
    return output;
}
