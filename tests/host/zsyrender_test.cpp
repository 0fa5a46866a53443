#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "midi_fixture.h"
#include "wav_fixture.h"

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

// The sines are computed with the widest vectors the processor has; narrower ones, and the
// machines that only have those, play the same samples.
TEST(Zsyrender, EveryVectorWidthRendersTheSameSamples)
{
    for (const char* patch : {"bench/patches/sines64.zsy", "bench/patches/noises24.zsy", "ZSY/ZZZ.zsy"}) {
        std::vector<std::vector<unsigned char>> renders;
        for (const char* width : {"", "avx2", "sse2"}) {
            const std::string out = testing::TempDir() + "width.wav";
            ChildProcess renderer(bin_path("zsyrender"), {patch, out, "2"}, {std::string("ZSY_SIMD=") + width});
            ASSERT_EQ(renderer.wait_exit(60), 0) << patch << " " << width;
            renders.push_back(read_file(out));
            std::remove(out.c_str());
        }
        ASSERT_EQ(renders[0].size(), 44u + 2 * 44100 * 4) << patch;
        EXPECT_TRUE(renders[1] == renders[0]) << patch << ": AVX2 against the widest";
        EXPECT_TRUE(renders[2] == renders[0]) << patch << ": SSE2 against the widest";
    }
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
        {"--seed", "-1", "ZSY/empty.zsy", out, "1"},
        {"--seed", "4294967", "ZSY/empty.zsy", out, "1"},
        {"--seed", "x", "ZSY/empty.zsy", out, "1"},
        {"--speed", "1", "ZSY/empty.zsy", out, "1"},
    };
    for (const auto& args : cases) {
        std::string said;
        EXPECT_NE(render(args, &said), 0) << testing::PrintToString(args);
        EXPECT_NE(said.find("zsyrender: "), std::string::npos) << said;
    }
    std::ifstream left(out);
    EXPECT_FALSE(left.good()) << "a refused render writes no file";
}

// Sequencers reseed the noises as they load, from the render's own clock: every render of a patch
// is the same file, a variation another; and the clock the loading took counts for nothing.
TEST(Zsyrender, SequencedNoisesRenderTheSameFileEveryTime)
{
    const auto render_seeded = [](std::vector<std::string> options, const std::string& name) {
        const std::string out = testing::TempDir() + name + ".wav";
        options.insert(options.end(), {"tests/host/data/seeded_noises.zsy", out, "0.5"});
        EXPECT_EQ(render(options), 0) << name;
        std::vector<unsigned char> bytes = read_file(out);
        std::remove(out.c_str());
        return bytes;
    };
    const std::vector<unsigned char> first = render_seeded({}, "first");
    ASSERT_EQ(first.size(), 44u + 22050 * 4);
    EXPECT_TRUE(first == render_seeded({}, "again")) << "a second render differs";
    EXPECT_TRUE(first == render_seeded({"--seed", "0"}, "seed0")) << "variation 0 is the default";
    const std::vector<unsigned char> variation = render_seeded({"--seed", "1"}, "seed1");
    ASSERT_EQ(variation.size(), first.size());
    EXPECT_FALSE(first == variation) << "variation 1 sounds as variation 0";
    EXPECT_TRUE(variation == render_seeded({"--seed", "1"}, "seed1again"));
}

// Two full-scale sines through a mixer reach 1.5 (its boost for more than one channel): the
// render holds the peaks at full scale, where a wrapped 16-bit store would jump to the other sign.
TEST(Zsyrender, ALoudPatchClipsAndNeverWraps)
{
    const std::string patch = testing::TempDir() + "loud.zsy";
    std::ofstream(patch) << "BEGIN_OBJECTS_DECLARE\n"
                            "VCO_1;TYPE=1;FREQ=220;AMOUNT=1;\nVCO_2;TYPE=1;FREQ=220;AMOUNT=1;\n"
                            "MIXER_1;V_00=1;V_01=1;\nSOUND_OUTPUT_1;;\n"
                            "END_OBJECTS_DECLARE\nBEGIN_LINKS_DECLARE\n"
                            "MIXER_1;ADD_CHANELL=VCO_1;ADD_CHANELL=VCO_2;\nSOUND_OUTPUT_1;IN=MIXER_1;\n"
                            "END_LINKS_DECLARE\n";
    const std::string out = testing::TempDir() + "loud.wav";
    ASSERT_EQ(render({patch, out, "0.5"}), 0);
    const std::vector<unsigned char> bytes = read_file(out);
    const std::vector<std::int16_t> s = wav_samples(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(s.size(), 2u * 22050);
    int high = 0, low = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        ASSERT_EQ(s[i], s[i + 1]) << "frame " << i / 2;
        ASSERT_GE(s[i], -32767) << "frame " << i / 2;
        high += s[i] == 32767;
        low += s[i] == -32767;
        // A 220 Hz sine of 1.5 moves at most 1.5 * 32767 * 2pi * 220 / 44100 = 1541 a frame.
        if (i >= 2) {
            ASSERT_LE(std::abs(s[i] - s[i - 2]), 1541) << "frame " << i / 2;
        }
    }
    // 1.5 sin is above 1 for 0.268 of each period, and below -1 as long: about 5900 frames each.
    EXPECT_GT(high, 5800);
    EXPECT_GT(low, 5800);
}

namespace {

// 22050 ticks a quarter note at 120 beats a minute: one tick is one frame.
constexpr int kFrameTicks = 22050;

// A note-on of `note` at `frame`, held for `length` frames.
MidiBytes one_note(unsigned long frame, int note, unsigned long length)
{
    MidiBytes body;
    put_quantity(body, frame);
    body.insert(body.end(), {0x90, static_cast<unsigned char>(note), 100});
    put_quantity(body, length);
    body.insert(body.end(), {0x80, static_cast<unsigned char>(note), 0, 0x00, 0xFF, 0x2F, 0x00});
    return midi_file(0, kFrameTicks, {midi_track(body)});
}

std::vector<std::int16_t> render_tune(const MidiBytes& tune, const std::string& name)
{
    const std::string mid = write_bytes(name + ".mid", tune);
    const std::string out = testing::TempDir() + name + ".wav";
    std::string said;
    EXPECT_EQ(render({"--midi", mid, "tests/host/data/keys.zsy", out}, &said), 0) << said;
    const std::vector<unsigned char> bytes = read_file(out);
    return wav_samples(std::string(bytes.begin(), bytes.end()));
}

} // namespace

// A tune drives the keyboard from the frame of each note: the same note 500 frames later sounds 500 frames later,
// and the render lasts the tune plus one second.
TEST(Zsyrender, MidiTunePlaysEachNoteAtItsFrame)
{
    const std::vector<std::int16_t> early = render_tune(one_note(1000, 72, 30000), "early");
    const std::vector<std::int16_t> late = render_tune(one_note(1500, 72, 30000), "late");
    ASSERT_EQ(early.size(), 2u * (31000 + 44100));
    ASSERT_EQ(late.size(), 2u * (31500 + 44100));
    const auto first_sound = [](const std::vector<std::int16_t>& s) {
        return static_cast<size_t>(std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin()) / 2;
    };
    EXPECT_GE(first_sound(early), 1000u);
    EXPECT_LT(first_sound(early), 1010u);
    EXPECT_EQ(first_sound(late), first_sound(early) + 500);
    EXPECT_TRUE(std::equal(early.begin(), early.end(), late.begin() + 2 * 500));
    const std::vector<std::int16_t> other = render_tune(one_note(1000, 60, 30000), "other");
    EXPECT_NE(other, early) << "the note's pitch reaches the sound";
}

// A file that is not a good MIDI file: its reason on standard error, status 1, and no output file.
TEST(Zsyrender, MalformedMidiFileIsRefused)
{
    const struct {
        MidiBytes file;
        const char* reason;
    } cases[] = {
        {{'M', 'T', 'h', 'd'}, "not a standard MIDI file (no MThd header)"},
        {midi_file(0, 96, {midi_track({0x00, 0x90, 60})}), "track 1 is truncated"},
        {midi_file(1, 96, {midi_track({0x00, 0xFF, 0x2F, 0x00})}, 3), "the file ends after 1 of 3 tracks"},
    };
    const std::string out = testing::TempDir() + "from-bad-tune.wav";
    for (const auto& c : cases) {
        const std::string mid = write_bytes("bad.mid", c.file);
        std::string said;
        EXPECT_EQ(render({"--midi", mid, "tests/host/data/keys.zsy", out, "1"}, &said), 1);
        EXPECT_NE(said.find("zsyrender: " + mid + ": " + c.reason + "\n"), std::string::npos) << said;
        EXPECT_FALSE(std::ifstream(out).good()) << "no output file";
    }
    std::string said;
    EXPECT_EQ(render({"--midi", testing::TempDir() + "no-such.mid", "tests/host/data/keys.zsy", out}, &said), 1);
    EXPECT_NE(said.find("cannot read the file"), std::string::npos) << said;
}
