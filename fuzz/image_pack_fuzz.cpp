// libFuzzer target: any bytes as an image pack, read into an image library of its own, twice: the
// slots stay within the library and the second reading adds or replaces nothing.
// libFuzzer options: -max_len=4096
#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gfx/zbiblio.h"

namespace {

// The library keeps its pictures for the whole process; each input's library gives them back.
void release(ZBIBLIO& library)
{
    for (int i = 0; i < library.count; i++) {
        for (int j = i + 1; j < library.count; j++)
            if (library.surfaces[j] == library.surfaces[i])
                library.surfaces[j] = nullptr;
        SDL_FreeSurface(library.surfaces[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = input_file("input.zim", data, size);
    ZBIBLIO library;
    try {
        library.load_ZIM(path.c_str());
        require(library.count >= 0 && library.count <= kBiblioSlots, "slots within the library");
        const std::vector<SDL_Surface*> first(library.surfaces, library.surfaces + library.count);
        library.load_ZIM(path.c_str());
        require(library.count == static_cast<int>(first.size()), "reading the pack again adds no picture");
        require(std::equal(first.begin(), first.end(), library.surfaces), "reading the pack again replaces no picture");
    } catch (const FatalExit&) {
    }
    release(library);
    return 0;
}
