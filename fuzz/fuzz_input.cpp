#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

#include "engine/fatal.h"
#include "engine/note_table.h"

namespace {

std::string& folder()
{
    static std::string path;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    char pattern[] = "/tmp/zsy_fuzz_XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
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
