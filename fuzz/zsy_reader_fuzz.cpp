// libFuzzer target: any bytes as a patch file, loaded, linked and played for a few frames.
// Built by ./test.sh with clang (-DZSY_FUZZ=ON), seeded with the patches in ZSY/.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/fatal.h"
#include "engine/generator.h"
#include "engine/note_table.h"

namespace {

struct FatalExit {};

std::string patch_path;

// Every sampler holds its whole sample; a few per input keep the fuzzer within its memory limit.
bool too_many_samplers(std::string_view text)
{
    int count = 0;
    for (size_t at = text.find("SAMPLER"); at != std::string_view::npos; at = text.find("SAMPLER", at + 1))
        count++;
    return count > 4;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader's messages would drown the fuzzer's own report.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    fill_NOTE2FREQ();
    char folder[] = "/tmp/zsy_fuzz_XXXXXX";
    patch_path = std::string(mkdtemp(folder)) + "/input.zsy";
    // The reader's fatal exits become an unwinding the fuzzer survives.
    set_fatal_hook([](int) { throw FatalExit{}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (too_many_samplers(text))
        return -1;
    std::FILE* file = std::fopen(patch_path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    GENERATOR patch;
    try {
        patch.load_ZSY(patch_path.c_str());
        for (int frame = 0; frame < 64; frame++)
            patch.evolue();
    } catch (const FatalExit&) {
    }
    return 0;
}
