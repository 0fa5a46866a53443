/*
 * Prepares the fuzzing process once, then gives the targets their input files, invariant checks
 * and a comparison of two ways to render. The initializer must run before input_file, which writes
 * into the folder it creates. From then on a fatal exit throws FatalExit, which a target has to
 * catch.
 */
#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

#include "engine/fatal.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/numeric.h"
#include "engine/plan/render_plan.h"
#include "engine/shared_rand.h"

namespace {

std::string& folder()
{
    static std::string path;
    return path;
}

constexpr int kFrames = 3 * kBlockFrames;

// Comparing at 16-bit scale lets float differences too small to change a sample pass.
std::int32_t pcm(float v) { return trunc_i32(static_cast<double>(v) * 32767.0); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    char pattern[] = "/tmp/zsy_fuzz_XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    // This first call constructs the string before the handler is registered, so at exit the
    // handler runs before the string is destroyed.
    folder() = pattern;
    // libFuzzer ends its timed runs with exit(): the inputs' folder goes with the process.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    });
    set_fatal_hook([](int status) { throw FatalExit{status}; });
    fill_NOTE2FREQ();
    return 0;
}

std::string input_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Buffered bytes may fail to reach the disk only at fclose, so its result counts too.
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    return path;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void require(bool holds, const char* invariant)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

void require_same_renders(GENERATOR& reference, GENERATOR& planned)
{
    RENDER_PLAN plan(planned);
    float want[kFrames];
    shared_srand(1);
    for (float& v : want) {
        reference.evolue();
        v = reference.value;
    }
    // A short request, then the rest in blocks.
    float got[kFrames];
    // Seeding again gives the plan the same random sequence the reference drew from.
    shared_srand(1);
    plan.render(got, 37);
    plan.render(got + 37, kFrames - 37);
    for (int i = 0; i < kFrames; i++)
        if (pcm(want[i]) != pcm(got[i]))
            __builtin_trap();
}
