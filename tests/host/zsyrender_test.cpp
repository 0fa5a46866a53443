#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

std::vector<unsigned char> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned long u32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned long>(b[at + 3]) << 24;
}

unsigned u16(const std::vector<unsigned char>& b, size_t at) { return b[at] | b[at + 1] << 8; }

int render(const std::vector<std::string>& args, std::string* output = nullptr)
{
    ChildProcess renderer(bin_path("zsyrender"), args);
    const int status = renderer.wait_exit(60);
    if (output)
        *output = renderer.output();
    return status;
}

} // namespace

TEST(Zsyrender, WritesExactlyTheFramesAsked)
{
    const std::string out = testing::TempDir() + "render.wav";
    // 0.3 s is 13230 frames: four full buffers of 3072 and a shorter last one.
    ASSERT_EQ(render({"ZSY/empty.zsy", out, "0.3"}), 0);
    const auto wav = read_file(out);
    const unsigned long data = 13230 * 4;
    ASSERT_EQ(wav.size(), 44 + data);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 36 + data);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);
    EXPECT_EQ(u16(wav, 22), 2u);
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 44100u * 4);
    EXPECT_EQ(u16(wav, 32), 4u);
    EXPECT_EQ(u16(wav, 34), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(wav, 40), data);
    for (size_t i = 44; i < wav.size(); i++)
        ASSERT_EQ(wav[i], 0) << "the empty patch is silent";
    std::remove(out.c_str());
}

TEST(Zsyrender, RefusesBadArguments)
{
    const std::string out = testing::TempDir() + "refused.wav";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"ZSY/empty.zsy", out},
        {"ZSY/empty.zsy", out, "0"},
        {"ZSY/empty.zsy", out, "-1"},
        {"ZSY/empty.zsy", out, "abc"},
        {"ZSY/empty.zsy", out, "1s"},
        {"ZSY/empty.zsy", out, "nan"},
        {"ZSY/empty.zsy", out, "1e12"},
        {"ZSY/no-such-patch.zsy", out, "1"},
        {"ZSY/empty.zsy", "/no-such-folder/out.wav", "1"},
    };
    for (const auto& args : cases) {
        std::string said;
        EXPECT_NE(render(args, &said), 0) << testing::PrintToString(args);
        EXPECT_NE(said.find("zsyrender: "), std::string::npos) << said;
    }
    std::ifstream left(out);
    EXPECT_FALSE(left.good()) << "a refused render writes no file";
}
