// Renders of the project's patches through zsyrender, compared sample by sample with the
// references in tests/golden/. To regenerate them on purpose (and review the diff):
//   ZSY_UPDATE_GOLDEN=1 ctest --test-dir build -R Golden
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "patch_fixture.h"
#include "wav_fixture.h"

namespace {

// Both fields are text because they are pasted into a shell command. The patch name is also the
// stem of three files: the .zsy input, the rendered .wav and its reference.
struct Render {
    const char* patch;
    const char* seconds;
};

const Render kRenders[] = {
    {"ZZZ", "4"},      {"empty", "0.1"},    {"vco", "1"},    {"vca", "1"},    {"pcf", "1"},      {"sequencer", "1"},
    {"keyboard", "1"}, {"sampler", "1.5"}, {"mixer", "1"}, {"values", "1"}, {"subpatch", "1"}, {"effects", "4"},
};

} // namespace

TEST(Golden, ProjectPatchesRenderAsTheirReferences)
{
    const bool update = std::getenv("ZSY_UPDATE_GOLDEN") != nullptr;
    for (const Render& r : kRenders) {
        const std::string out = scratch(std::string(r.patch) + ".wav");
        const std::string command = std::string(ZSY_BIN_DIR) + "/zsyrender ZSY/" + r.patch + ".zsy " + out + " " +
                                    r.seconds + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string rendered = read_file(out);
        const std::string reference_path = std::string("tests/golden/") + r.patch + ".wav";
        // The new reference is written before it is read back, so in update mode the checks below
        // compare the render with its own copy.
        if (update)
            std::ofstream(reference_path, std::ios::binary) << rendered;
        const std::string reference = read_file(reference_path);
        // A missing reference reads as an empty string and stops the test here, since substr(0,
        // 44) takes what there is.
        ASSERT_EQ(rendered.substr(0, 44), reference.substr(0, 44)) << r.patch << ": header";
        const std::vector<std::int16_t> got = wav_samples(rendered);
        const std::vector<std::int16_t> want = wav_samples(reference);
        ASSERT_EQ(got.size(), want.size()) << r.patch;
        // Samples of the two channels alternate, so index 7 is reported as sample 3 of channel 1.
        // The size check above keeps want[i] in range.
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], want[i]) << r.patch << ": first difference at sample " << i / 2 << " of channel "
                                       << i % 2;
    }
}
