// Partition files: the sequencer's partition block written and read in one piece.
#include <cstdio>

#include "engine/sequencer.h"
#include "patchfile/patch_text.h"

// The block is stored as the host lays it out: little-endian 32-bit values on the machines this runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "partition files are little-endian images");

// A write that fails part way returns 0 and leaves the file that was there whole.
int SEQUENCER::save_partition(const char* path)
{
    const bool written = replace_file(path, [this](std::FILE* file) {
        return std::fwrite(&partition, sizeof partition, 1, file) == 1;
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
    std::fread(&partition, 1, sizeof partition, file.get());
    copy_name(partition_file, path);
    return 1;
}
