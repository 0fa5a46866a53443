// libFuzzer target: any bytes as a WAV file, read by the sound library layer and loaded by a
// sampler that then plays a few frames in every mode. The sound library's copy holds the reader's
// whole frames; the sampler's own counts the RIFF size's frames within the file and holds them all.
// libFuzzer options: -max_len=4096
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/ports.h"
#include "engine/sampler.h"
#include "fuzz/fuzz_input.h"
#include "host/fsound.h"
#include "engine/wav_file.h"

namespace {

OUTPUT_GATE gate(1);

// Made once (it loads Sounds/phaser.wav); each input is loaded over the previous one.
SAMPLER& the_sampler()
{
    static SAMPLER* sampler = [] {
        auto* s = new SAMPLER;
        s->INPUT_GATE::source = &gate.gate;
        return s;
    }();
    return *sampler;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SAMPLER* sampler = &the_sampler();
    const std::string path = input_file("input.wav", data, size);
    WavSound sound;
    const bool read = read_wav(path.c_str(), sound) == WavStatus::ok;
    try {
        sampler->load_SAMPLE(path.c_str());
    } catch (const FatalExit&) {
        return 0;
    }
    require(read == (sampler->sample_handle != nullptr), "the sound library loads what the reader reads");
    if (read) {
        const auto frames = sound.data.size() / static_cast<std::size_t>(sound.channels * sound.bits / 8);
        require(FSOUND_Sample_GetLength(sampler->sample_handle) == static_cast<int>(frames),
                "the sound library's length is the reader's frames");
    }
    std::uint32_t riff = 0;
    if (size >= 8)
        std::memcpy(&riff, data + 4, sizeof riff);
    const std::size_t counted = std::min<std::size_t>({riff, size < 8 ? 0 : size - 8, kSampleBytes});
    require(sampler->length == static_cast<int>(counted / 4), "the sampler counts the RIFF size's frames");
    require(sampler->data.peek().values.size() >= 2 * static_cast<std::size_t>(sampler->length),
            "the sampler holds every frame it counts");
    for (int mode = 0; mode < 4; mode++) {
        sampler->play_mode = mode;
        gate.gate = 1;
        for (int frame = 0; frame < 64; frame++)
            sampler->evolue();
    }
    return 0;
}
