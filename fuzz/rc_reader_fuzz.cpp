// libFuzzer target: any bytes as a panel's resource file, read, stepped, written and read again.
// Built by ./test.sh with clang (-DZSY_FUZZ=ON), seeded with the project's resource files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/fatal.h"
#include "gfx/zeb_panel.h"

namespace {

struct FatalExit {};

std::string rc_path, written_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader's messages would drown the fuzzer's own report.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    char folder[] = "/tmp/zsy_rc_fuzz_XXXXXX";
    const std::string base(mkdtemp(folder));
    rc_path = base + "/input.RC";
    written_path = base + "/written.RC";
    // The reader's fatal exits become an unwinding the fuzzer survives.
    set_fatal_hook([](int) { throw FatalExit{}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(rc_path.c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    try {
        OBJET panel(0, 0, "7");
        panel.load_RC(rc_path.c_str());
        panel.evolue();
        panel.toggle_view_mode(2);
        panel.toggle_view_mode(4);
        panel.toggle_view_mode(1);
        panel.view_RC(written_path.c_str());
        OBJET again(0, 0, "7");
        again.load_RC(written_path.c_str());
    } catch (const FatalExit&) {
    }
    return 0;
}
