// libFuzzer target: any bytes as a font list, read into a font table of its own. There is no
// OpenGL context: the drawing calls do nothing, the files are still opened and rasterised. The
// fonts never outnumber the table.
// libFuzzer options: -max_len=4096
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gfx/font_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = input_file("input.txt", data, size);
    FONT_ENGINE fonts;
    try {
        fonts.Load_Fonts(path.c_str());
    } catch (const FatalExit&) {
    } catch (const std::runtime_error&) { // a font file that cannot be prepared
    }
    require(fonts.font_count >= 0 && fonts.font_count <= kMaxFonts, "the fonts fit the table");
    return 0;
}
