// Partition files: the sequencer's partition block written and read in one piece.
#include "patchfile/partition_file.h"

#include <cstdio>
#include <cstring>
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

// The block as the sound thread may be changing it, read value by value; a divider changed by the
// editor is in the pattern that takes it over at the next pattern end, as the sequencer will put it there.
std::unique_ptr<PARTITION> snapshot(const SEQUENCER& s)
{
    auto copy = std::make_unique<PARTITION>();
    each_array(*copy, s.partition, [](auto* to, const auto* from, std::size_t n) {
        for (std::size_t i = 0; i < n; i++)
            to[i] = load_shared(from[i]);
    });
    const int next = load_shared(s.next_pattern);
    if (next >= 0 && next < kPatterns)
        copy->divider[next] = load_shared(s.divider);
    return copy;
}

} // namespace

bool partition_file_holds(const SEQUENCER& sequencer, const char* path)
{
    const File file = open_regular(path, "rb");
    if (!file || file_size(file.get()) != static_cast<long>(sizeof(PARTITION)))
        return false;
    auto stored = std::make_unique<PARTITION>();
    return std::fread(stored.get(), sizeof(PARTITION), 1, file.get()) == 1 &&
           std::memcmp(stored.get(), snapshot(sequencer).get(), sizeof(PARTITION)) == 0;
}

// A write that fails part way returns 0 and leaves the file that was there whole.
int SEQUENCER::save_partition(const char* path)
{
    const std::unique_ptr<PARTITION> block = snapshot(*this);
    const bool written = replace_file(path, [&block](std::FILE* file) {
        return std::fwrite(block.get(), sizeof(PARTITION), 1, file) == 1;
    });
    if (!written)
        return 0;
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
