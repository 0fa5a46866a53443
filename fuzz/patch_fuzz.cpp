// libFuzzer target: any bytes as a patch file, loaded, linked and played for a few frames.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/generator.h"
#include "fuzz/fuzz_input.h"

namespace {

// Every sampler holds a copy of its sample; a few per input keep the fuzzer fast and small.
bool too_many_samplers(std::string_view text)
{
    int count = 0;
    for (size_t at = text.find("SAMPLER"); at != std::string_view::npos; at = text.find("SAMPLER", at + 1))
        count++;
    return count > 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (too_many_samplers(std::string_view(reinterpret_cast<const char*>(data), size)))
        return -1;
    const std::string path = input_file("input.zsy", data, size);
    GENERATOR patch;
    try {
        patch.load_ZSY(path.c_str());
        for (int frame = 0; frame < 64; frame++)
            patch.evolue();
    } catch (const FatalExit&) {
    }
    return 0;
}
