/*
 * Checks how WAV data is read, first by the parser alone and then through the sample calls built
 * around it. The parser cases start from one valid file written by the fixture, break or vary a
 * few header bytes, write the result back to disk and compare the status and the number of data
 * bytes kept. The sample test loads a small file by path and from memory, and follows the handles
 * through query, lock and free, reading the error code straight after a failing call. The last
 * test holds the project's own sounds to the fixed format.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/fsound.h"
#include "engine/wav_file.h"
#include "wav_fixture.h"

namespace {

// Returns an empty vector when the file cannot be opened.
std::vector<unsigned char> bytes_of(const std::string& path)
{
    std::vector<unsigned char> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while (f && (c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<unsigned char>(c));
    if (f)
        std::fclose(f);
    return out;
}

// A canonical file made by the fixture, then edited byte by byte.
std::vector<unsigned char> edited(void (*edit)(std::vector<unsigned char>&))
{
    // Six samples make 12 data bytes behind a 44-byte header, 56 bytes in all; the file is written
    // anew for each case, so edits never add up.
    std::vector<unsigned char> b = bytes_of(write_wav("base.wav", {1, 2, 3, 4, 5, 6}));
    edit(b);
    return b;
}

// Stores v low byte first, as WAV headers do; b must already reach at + 1.
void put16(std::vector<unsigned char>& b, size_t at, unsigned v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

} // namespace

TEST(WavReader, ChecksWhatItReads)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        WavStatus status;
        size_t data_bytes;
    };
    // Offsets edited below: 20 format tag, 22 channels, 32 bytes per frame, 34 bits per sample, 36
    // the data chunk's name, 40 its size.
    const std::vector<Case> cases = {
        {"canonical 16-bit stereo", edited([](std::vector<unsigned char>&) {}), WavStatus::ok, 12},
        {"mono 8-bit", edited([](std::vector<unsigned char>& b) {
             // One channel of 8 bits needs a frame size of 1, so all three fields change together
             // and the 12 bytes become 12 frames.
             put16(b, 22, 1);
             put16(b, 32, 1);
             put16(b, 34, 8);
         }),
         WavStatus::ok, 12},
        {"odd chunk before data is skipped with its pad byte", edited([](std::vector<unsigned char>& b) {
             // The size field says 3 and leaves out the pad byte; a reader that moved on by 3
             // would look for the next chunk one byte early.
             const unsigned char list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
             b.insert(b.begin() + 36, list, list + sizeof list);
         }),
         WavStatus::ok, 12},
        {"a trailing half frame is dropped", edited([](std::vector<unsigned char>& b) {
             // 10 bytes at 4 a frame are two whole frames and 2 bytes over, so 8 remain. The file
             // is cut to 44 + 10 to match.
             b[40] = 10;
             b.resize(54);
         }),
         WavStatus::ok, 8},
        {"not RIFF", edited([](std::vector<unsigned char>& b) { b[0] = 'X'; }), WavStatus::not_wav, 0},
        {"not PCM", edited([](std::vector<unsigned char>& b) { put16(b, 20, 3); }), WavStatus::not_wav, 0},
        {"24-bit", edited([](std::vector<unsigned char>& b) { put16(b, 34, 24); }), WavStatus::not_wav, 0},
        {"block size disagrees", edited([](std::vector<unsigned char>& b) { put16(b, 32, 2); }), WavStatus::not_wav,
         0},
        {"data longer than the file", edited([](std::vector<unsigned char>& b) { b[40] = 200; }), WavStatus::damaged,
         0},
        {"no data chunk", edited([](std::vector<unsigned char>& b) { b.resize(36); }), WavStatus::damaged, 0},
        {"shorter than a RIFF header", {'R', 'I', 'F', 'F'}, WavStatus::not_wav, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so no data can be left over from the one before.
        WavSound sound;
        EXPECT_EQ(read_wav(write_bytes("case.wav", c.bytes).c_str(), sound), c.status);
        EXPECT_EQ(sound.data.size(), c.data_bytes);
    }
    WavSound sound;
    EXPECT_EQ(read_wav((testing::TempDir() + "absent.wav").c_str(), sound), WavStatus::unreadable);
}

TEST(FsoundSample, LoadQueryAndLock)
{
    const std::string path = write_wav("three.wav", {1, -1, 2, -2, 3, -3});
    FSOUND_SAMPLE* s = FSOUND_Sample_Load(0, path.c_str(), 0x2000, 0, 0);
    ASSERT_NE(s, nullptr);
    // Length counts frames, while the lock calls below take offsets and lengths in bytes: 3 frames
    // are 12 bytes.
    EXPECT_EQ(FSOUND_Sample_GetLength(s), 3);
    EXPECT_EQ(FSOUND_Sample_GetMode(s), kSample16Bits | kSampleStereo);
    int rate = 0;
    EXPECT_EQ(FSOUND_Sample_GetDefaults(s, &rate, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(rate, 44100);

    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    // The whole range comes back as one piece, so the second pointer and length stay empty.
    ASSERT_EQ(FSOUND_Sample_Lock(s, 0, 12, &p1, &p2, &l1, &l2), 1);
    EXPECT_EQ(l1, 12u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(l2, 0u);
    const std::int16_t expected[] = {1, -1, 2, -2, 3, -3};
    EXPECT_EQ(std::memcmp(p1, expected, sizeof expected), 0);
    EXPECT_EQ(FSOUND_Sample_Unlock(s, p1, p2, l1, l2), 1);
    // 4 + 12 = 16 runs past the 12 bytes held.
    EXPECT_EQ(FSOUND_Sample_Lock(s, 4, 12, &p1, &p2, &l1, &l2), 0) << "a range past the data";

    // A free slot keeps the first sample; freeing releases it once, and only once.
    FSOUND_SAMPLE* other = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0x2000, 0, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(FSOUND_Sample_GetLength(s), 3);
    EXPECT_EQ(FSOUND_Sample_Free(other), 1);
    EXPECT_EQ(FSOUND_Sample_Free(other), 0);
    EXPECT_EQ(FSOUND_GetError(), kSoundInvalidParam);

    // The same file's bytes in memory make the same sample.
    const std::vector<unsigned char> bytes = bytes_of(path);
    // With the memory flag the name argument carries the file's bytes, and the last argument must
    // give their count.
    FSOUND_SAMPLE* copy = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), 0x2000 | kSampleLoadMemory, 0,
                                             static_cast<int>(bytes.size()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FSOUND_Sample_GetLength(copy), 3);
    ASSERT_EQ(FSOUND_Sample_Lock(copy, 0, 12, &p1, &p2, &l1, &l2), 1);
    EXPECT_EQ(std::memcmp(p1, expected, sizeof expected), 0);
    EXPECT_EQ(FSOUND_Sample_Free(copy), 1);
    // 30 bytes end inside the format chunk, before the data chunk begins.
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), kSampleLoadMemory, 0, 30), nullptr) << "cut short";

    EXPECT_EQ(FSOUND_Sample_Load(0, (testing::TempDir() + "absent.wav").c_str(), 0x2000, 0, 0), nullptr);
    EXPECT_EQ(FSOUND_GetError(), kSoundFileNotFound);
    EXPECT_EQ(FSOUND_Sample_Load(0, write_bytes("junk.wav", {'j', 'u', 'n', 'k'}).c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(FSOUND_GetError(), kSoundFileFormat);
}

TEST(ProjectSounds, AreCanonical16BitStereo)
{
    // The paths are relative, so the test must run from the directory that holds Sounds.
    for (const char* name : {"Sounds/phaser.wav", "Sounds/drum.wav", "Sounds/pluck.wav"}) {
        SCOPED_TRACE(name);
        WavSound sound;
        ASSERT_EQ(read_wav(name, sound), WavStatus::ok);
        EXPECT_EQ(sound.channels, 2);
        EXPECT_EQ(sound.bits, 16);
        EXPECT_EQ(sound.rate, 44100);
        // Canonical: the data starts at byte 44, so the sampler's blind header read fits.
        EXPECT_EQ(bytes_of(name).size(), kWavHeaderBytes + sound.data.size());
        // At most five seconds: 4 bytes a frame at 44100 frames a second, 882000 bytes.
        EXPECT_LE(sound.data.size(), 4u * 44100 * 5);
    }
}
