// libFuzzer target: any bytes as a partition file, loaded by a sequencer that then plays them with
// its step and pattern inside the block; saved and loaded again, the block is the same.
// libFuzzer options: -max_len=82432
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/sequencer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = input_file("input.PAR", data, size);
    SEQUENCER sequencer;
    sequencer.load_partition(path.c_str());
    sequencer.divider = sequencer.partition.divider[0];
    for (int frame = 0; frame < 4096; frame++) {
        sequencer.evolue();
        // Between samples the step is at most one past the pattern's last: the next sample ends the pattern.
        require(sequencer.step >= 0 && sequencer.step <= kSteps, "the step stays within the pattern");
        require(sequencer.pattern >= 0 && sequencer.pattern < kPatterns, "the pattern stays within the block");
    }
    const std::string saved = path + ".saved";
    require(sequencer.save_partition(saved.c_str()) == 1, "the partition is saved");
    SEQUENCER again;
    require(again.load_partition(saved.c_str()) == 1, "the saved partition loads");
    require(std::memcmp(&again.partition, &sequencer.partition, sizeof sequencer.partition) == 0,
            "saved and loaded, the block is the same");
    return 0;
}
