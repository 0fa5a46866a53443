// Partition files: the sequencer's partition block written and read in one piece.
#include <cstdio>
#include <memory>

#include "engine/sequencer.h"
#include "engine/shared_field.h"
#include "patchfile/patch_text.h"

// The block is stored as the host lays it out: little-endian 32-bit values on the machines this runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "partition files are little-endian images");

namespace {

// Hands f each array of the block, as (destination, source, number of values).
template <class F>
void each_array(PARTITION& to, const PARTITION& from, F f)
{
    constexpr std::size_t kAll = kPatterns * kSteps;
    f(to.divider, from.divider, kPatterns);
    f(to.nbr_step, from.nbr_step, kPatterns);
    f(&to.length[0][0], &from.length[0][0], kAll);
    f(&to.bypass[0][0], &from.bypass[0][0], kAll);
    f(&to.note[0][0], &from.note[0][0], kAll);
    f(&to.octave[0][0], &from.octave[0][0], kAll);
    f(&to.volume[0][0], &from.volume[0][0], kAll);
}

} // namespace

int SEQUENCER::save_partition(const char* path)
{
    const File file(std::fopen(path, "wb"));
    if (!file)
        return 0;
    std::fwrite(&partition, sizeof partition, 1, file.get());
    copy_name(partition_file, path);
    return 1;
}

// A short file fills the block from its start and leaves the rest as it was.
int SEQUENCER::load_partition(const char* path)
{
    const File file = open_regular(path, "rb");
    if (!file)
        return 0;
    std::printf("Partitions Loading [%s]\n", path);
    // Read aside, then published value by value: the sound thread may be playing this partition.
    auto fresh = std::make_unique<PARTITION>();
    each_array(*fresh, partition, [](auto* to, const auto* from, std::size_t n) {
        for (std::size_t i = 0; i < n; i++)
            to[i] = load_shared(from[i]);
    });
    std::fread(fresh.get(), 1, sizeof partition, file.get());
    each_array(partition, *fresh, [](auto* to, const auto* from, std::size_t n) {
        for (std::size_t i = 0; i < n; i++)
            store_shared(to[i], from[i]);
    });
    copy_name(partition_file, path);
    return 1;
}
