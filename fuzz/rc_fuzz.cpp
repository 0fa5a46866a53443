// libFuzzer target: any bytes as a panel's resource file, read, stepped, written and read again.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gfx/zeb_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = input_file("input.RC", data, size);
    const std::string written = path + ".written";
    try {
        OBJET panel(0, 0, "7");
        panel.load_RC(path.c_str());
        panel.evolue();
        panel.toggle_view_mode(2);
        panel.toggle_view_mode(4);
        panel.toggle_view_mode(1);
        panel.view_RC(written.c_str());
        OBJET again(0, 0, "7");
        again.load_RC(written.c_str());
    } catch (const FatalExit&) {
    }
    return 0;
}
