// libFuzzer target: any bytes as a partition file, loaded by a sequencer that then plays them.
// libFuzzer options: -max_len=82432
#include <cstdint>
#include <string>

#include "engine/sequencer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = input_file("input.PAR", data, size);
    SEQUENCER sequencer;
    sequencer.load_partition(path.c_str());
    sequencer.divider = sequencer.partition.divider[0];
    for (int frame = 0; frame < 4096; frame++)
        sequencer.evolue();
    return 0;
}
