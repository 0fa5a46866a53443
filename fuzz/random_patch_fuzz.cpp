// libFuzzer target: the input's bytes choose a random patch of every module kind (the tests'
// random patch maker), made twice and played for a few blocks, module by module and through the
// render plan: the two must give the same samples.
// libFuzzer options: -max_len=2048
#include <cstdint>
#include <functional>

#include "engine/generator.h"
#include "engine/seed_clock.h"
#include "fuzz/fuzz_input.h"
#include "random_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const RENDER_CLOCK clock(0);
    GENERATOR reference;
    GENERATOR planned;
    try {
        BYTE_CHOICES first(data, size);
        BYTE_CHOICES second(data, size);
        make_random_patch(reference, std::ref(first), clock);
        make_random_patch(planned, std::ref(second), clock);
        require_same_renders(reference, planned);
    } catch (const FatalExit&) {
    }
    return 0;
}
