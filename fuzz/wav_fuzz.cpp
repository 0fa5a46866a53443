// libFuzzer target: any bytes as a WAV file, read by the sound library layer and loaded by a
// sampler that then plays a few frames in every mode.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <string>

#include "engine/ports.h"
#include "engine/sampler.h"
#include "fuzz/fuzz_input.h"
#include "host/wav_file.h"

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
    read_wav(path.c_str(), sound);
    try {
        sampler->load_SAMPLE(path.c_str());
    } catch (const FatalExit&) {
        return 0;
    }
    for (int mode = 0; mode < 4; mode++) {
        sampler->play_mode = mode;
        gate.gate = 1;
        for (int frame = 0; frame < 64; frame++)
            sampler->evolue();
    }
    return 0;
}
