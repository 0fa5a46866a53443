// Audio host: a sink that writes 16-bit stereo buffers to a canonical WAV file, unpaced.
#pragma once

#include <cstdio>
#include <string>

#include "host/sound_output.h"

class WavFileSink : public SoundSink {
public:
    WavFileSink(const std::string& path, int rate);
    ~WavFileSink() override;
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    bool ok() const { return file_ != nullptr; }
    bool write(const std::int16_t* frames, int frame_count) override;
    // Writes the final sizes into the header; true when every byte reached the file.
    bool close();

private:
    std::FILE* file_ = nullptr;
    int rate_;
    unsigned long long frames_ = 0;
    bool failed_ = false;
};
