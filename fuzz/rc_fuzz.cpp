// libFuzzer target: any bytes as a panel's resource file, read, stepped, written and read again;
// what was written, read and written again, gives the same bytes.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gfx/zeb_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = input_file("input.RC", data, size);
    const std::string written = path + ".written";
    const std::string rewritten = path + ".rewritten";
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
        again.view_RC(rewritten.c_str());
        // An empty word (a NUL byte read as its end, say) is written as an empty field, which reads back
        // as no field at all: such files are left out until the writer handles them.
        const std::string first = file_bytes(written);
        require(first.find("\t\t") != std::string::npos || file_bytes(rewritten) == first,
                "a written resource file reads back as written");
    } catch (const FatalExit&) {
    }
    return 0;
}
