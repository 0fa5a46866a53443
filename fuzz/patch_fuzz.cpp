// libFuzzer target: any bytes as a patch file, loaded, linked and played for a few blocks,
// module by module and through the render plan: the two must give the same samples.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/generator.h"
#include "engine/numeric.h"
#include "engine/plan/render_plan.h"
#include "engine/shared_rand.h"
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

constexpr int kFrames = 3 * kBlockFrames;

std::int32_t pcm(float v) { return trunc_i32(static_cast<double>(v) * 32767.0); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (too_many_samplers(std::string_view(reinterpret_cast<const char*>(data), size)))
        return -1;
    const std::string path = input_file("input.zsy", data, size);
    GENERATOR reference;
    GENERATOR planned;
    try {
        reference.load_ZSY(path.c_str());
        planned.load_ZSY(path.c_str());
        RENDER_PLAN plan(planned);
        float want[kFrames];
        shared_srand(1);
        for (float& v : want) {
            reference.evolue();
            v = reference.value;
        }
        // A short request, then the rest in blocks.
        float got[kFrames];
        shared_srand(1);
        plan.render(got, 37);
        plan.render(got + 37, kFrames - 37);
        for (int i = 0; i < kFrames; i++)
            if (pcm(want[i]) != pcm(got[i]))
                __builtin_trap();
    } catch (const FatalExit&) {
    }
    return 0;
}
