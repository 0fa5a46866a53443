// Renders of the project's patches through zsyrender, compared sample by sample with the
// references in tests/golden/, one test per patch of tests/golden/renders.txt. The test only
// compares; scripts/update-golden.sh rewrites the references on purpose (review the diff).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "patch_fixture.h"
#include "wav_fixture.h"

namespace {

struct Render {
    std::string patch;
    std::string seconds;
};

const std::string kGolden = std::string(ZSY_SOURCE_DIR) + "/tests/golden/";

std::vector<Render> renders()
{
    std::vector<Render> all;
    std::ifstream list(kGolden + "renders.txt");
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        Render r;
        if (words >> r.patch >> r.seconds && r.patch[0] != '#')
            all.push_back(r);
    }
    return all;
}

// Names the case in ctest's list by its patch.
void PrintTo(const Render& r, std::ostream* os) { *os << r.patch << " for " << r.seconds << " s"; }

class Golden : public testing::TestWithParam<Render> {};

} // namespace

TEST_P(Golden, RendersAsItsReference)
{
    const Render& r = GetParam();
    const std::string reference_path = kGolden + r.patch + ".wav";
    std::ifstream stored(reference_path, std::ios::binary);
    ASSERT_TRUE(stored) << reference_path << " is missing: make it with scripts/update-golden.sh";
    const std::string reference(std::istreambuf_iterator<char>(stored), {});

    const std::string out = scratch(r.patch + ".wav");
    const std::string command = std::string(ZSY_BIN_DIR) + "/zsyrender ZSY/" + r.patch + ".zsy " + out + " " +
                                r.seconds + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string rendered = read_file(out);
    ASSERT_EQ(rendered.substr(0, 44), reference.substr(0, 44)) << r.patch << ": header";
    const std::vector<std::int16_t> got = wav_samples(rendered);
    const std::vector<std::int16_t> want = wav_samples(reference);
    ASSERT_EQ(got.size(), want.size()) << r.patch;
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], want[i]) << r.patch << ": first difference at sample " << i / 2 << " of channel " << i % 2;
}

INSTANTIATE_TEST_SUITE_P(ProjectPatches, Golden, testing::ValuesIn(renders()),
                         [](const testing::TestParamInfo<Render>& info) { return info.param.patch; });
