/*
 * Drives a SAMPLER one evolue() at a time on small WAV files and compares its output as 16-bit
 * integers. The left values of the ramp tell which frame was read, so an expected list such as
 * 100, 300, 100 shows both the speed and the point where the position wrapped. The later tests
 * turn to loading: sizes that disagree with the file, paths that must be refused, saving a sample
 * back and reloading during playback. Building a SAMPLER loads a default sample by a relative
 * path, so the working directory matters throughout.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/fatal.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"
#include "wav_fixture.h"

namespace {

// Frames whose left value is 100 × (frame + 1) and whose right value is -7.
std::vector<std::int16_t> ramp(int frames)
{
    std::vector<std::int16_t> v;
    for (int k = 0; k < frames; k++) {
        // From frame 327 on the product no longer fits 16 bits and wraps: 32800 becomes -32736.
        // The ramps whose values are compared are far shorter.
        v.push_back(static_cast<std::int16_t>(100 * (k + 1)));
        v.push_back(-7);
    }
    return v;
}

// The RIFF size is the sampler's byte count: here exactly the frames written.
std::string ramp_file(int frames) { return write_wav("ramp" + std::to_string(frames) + ".wav", ramp(frames), frames * 4); }

// Undoes the sampler's scaling to floats: 0.125 gives 4096.
int as_value(float out) { return static_cast<int>(out * 32768.0f); }

// A sampler whose gate input points at the driver in the same object, so a Player has to stay
// where it was built: a copy's input would still point at the first one's gate.
struct Player {
    explicit Player(int frames, int mode)
    {
        testing::internal::CaptureStdout();
        sampler.load_SAMPLE(ramp_file(frames).c_str());
        testing::internal::GetCapturedStdout();
        sampler.play_mode = mode;
        sampler.INPUT_GATE::source = &driver.gate;
    }
    // Position and gate carry over from one call to the next, so a second run continues where the
    // first stopped.
    std::vector<int> run(int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; i++) {
            sampler.evolue();
            out.push_back(as_value(sampler.value));
        }
        return out;
    }

    SAMPLER sampler;
    // Starts open, so the sampler plays from the first evolue() without a trigger.
    OUTPUT_GATE driver{1};
};

} // namespace

// With no gate connected the sampler leaves its value alone, so the 0.125 put there comes back as
// 4096 each time. With a closed gate it outputs 0 and rewinds the position from 6 to 0.
TEST(Sampler, GateDecidesWhetherItPlays)
{
    Player p(10, 0);
    p.sampler.INPUT_GATE::source = nullptr;
    p.sampler.value = 0.125f;
    EXPECT_EQ(p.run(3), (std::vector<int>{4096, 4096, 4096}));
    p.sampler.INPUT_GATE::source = &p.driver.gate;
    p.driver.gate = 0;
    p.sampler.position = 6.0f;
    EXPECT_EQ(p.run(2), (std::vector<int>{0, 0}));
    EXPECT_EQ(p.sampler.position, 0.0f);
}

TEST(Sampler, PlayModesAndSpeed)
{
    struct Case {
        const char* name;
        int mode;
        float pitch; // 0: pitch input unconnected
        std::vector<int> expected;
        // The state the driver's gate must have after the run.
        int driver_gate;
    };
    // Positions count values, two to a frame. Forward, position 10 still plays frame 5 (600), and
    // 12 rewinds to 0 and gives 100 at once; the one-shot closes the gate on that same sample, so
    // silence starts one sample later. Backward, position 2 reads index 20 - 2 = 18, which is
    // frame 9 (1000). At double speed position 4 counts as 8 and plays 300, while 8 counts as 16,
    // past the length of 10, and rewinds.
    const std::vector<Case> cases = {
        // One frame per sample; the end test passes at position 12 (frame 6), so half the frames play.
        {"forward loop", 2, 0.0f, {100, 200, 300, 400, 500, 600, 100, 200, 300, 400, 500, 600, 100}, 1},
        {"forward once closes the driver's gate", 0, 0.0f, {100, 200, 300, 400, 500, 600, 100, 0, 0}, 0},
        // Index 2 × length is outside the data: the backward read at position 0 is silence.
        {"backward loop", 3, 0.0f, {0, 1000, 900, 800, 700, 600, 0, 1000}, 1},
        // 880 Hz doubles the speed: two frames a sample, and the end test scales by 2 as well.
        {"pitch 880 Hz", 2, 880.0f, {100, 300, 100, 300, 100}, 1},
        {"pitch 440 Hz plays at speed", 2, 440.0f, {100, 200, 300}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player p(20, c.mode);
        // Twenty frames written, ten announced: the announced count is what plays.
        p.sampler.data.peek().length = 10;
        // The sampler reads the pitch through a pointer, so this has to live until the run is
        // over.
        OUTPUT pitch;
        pitch.value = c.pitch;
        if (c.pitch != 0.0f)
            p.sampler.INPUT::source = &pitch.value;
        EXPECT_EQ(p.run(static_cast<int>(c.expected.size())), c.expected);
        EXPECT_EQ(p.driver.gate, c.driver_gate);
    }
}

TEST(Sampler, PitchOf880AdvancesFourValuesPerSample)
{
    // A hundred frames keep the end test out of reach: five steps only bring the position to 20.
    Player p(100, 0);
    OUTPUT pitch;
    pitch.value = 880.0f;
    p.sampler.INPUT::source = &pitch.value;
    for (int n = 1; n <= 5; n++) {
        p.sampler.evolue();
        EXPECT_EQ(p.sampler.position, 4.0f * n);
    }
}

TEST(Sampler, OneShotDrivenBySequencerResumesAtTheNextStep)
{
    fill_NOTE2FREQ();
    GENERATOR patch;
    auto* seq = new SEQUENCER;
    for (float& d : seq->partition.divider)
        d = 441.0f; // a step every 100 samples
    // The running divider is set along with the stored ones, so the first step takes 100 samples
    // like those after it.
    seq->divider = 441.0f;
    testing::internal::CaptureStdout();
    auto* sampler = new SAMPLER;
    sampler->load_SAMPLE(ramp_file(10).c_str());
    testing::internal::GetCapturedStdout();
    sampler->INPUT_GATE::source = &seq->gate;
    add_front(patch.sequencers, seq);
    add_front(patch.samplers, sampler);

    std::vector<int> out;
    for (int n = 1; n <= 202; n++) {
        patch.evolue();
        // Keeps samples 99 to 108 and 199 to 202: one silent sample before each step, the whole
        // first pass and the start of the second.
        if ((n >= 99 && n <= 108) || n >= 199)
            out.push_back(as_value(sampler->value));
    }
    // Played from sample 100, ended at 106 (which closes the gate), silent until the step at 200.
    EXPECT_EQ(out, (std::vector<int>{0, 100, 200, 300, 400, 500, 600, 100, 0, 0, 0, 100, 200, 300}));
}

TEST(Sampler, LoadTakesTheRiffSizeAsByteCountUpToTheFileItself)
{
    Player p(10, 0);
    testing::internal::CaptureStdout();
    // Two frames written but ten announced: the header's 36 bytes after the size count too, so
    // the file holds 44 counted bytes, and the eight frames it lacks keep the previous sample's values.
    const std::string shorter = write_wav("short.wav", {-1, -2, -3, -4}, 40);
    p.sampler.load_SAMPLE(shorter.c_str());
    // 4 GB announced in a 48-byte file: no more than the file holds is counted or allocated.
    const std::string huge = write_wav("huge.wav", {5, 6}, 0xFFFFFFF0LL);
    p.sampler.load_SAMPLE(huge.c_str());
    const std::string printed = testing::internal::GetCapturedStdout();

    char expected_line[200];
    std::snprintf(expected_line, sizeof expected_line, "Loaded WAVE file [%-32s][10 ]\n", shorter.c_str());
    EXPECT_NE(printed.find(expected_line), std::string::npos) << printed;
    EXPECT_NE(printed.find("Sample [" + huge + "] announces 4294967280 bytes but holds 40\n"), std::string::npos)
        << printed;
    // Both loads count 40 bytes, at 4 bytes a frame: the first announces 40, and the second is cut
    // to its 48 bytes less the 8 up to and including the size field.
    EXPECT_EQ(p.sampler.length, 10);
    EXPECT_EQ(p.sampler.play_mode, 0);
    // The stored path is cut to 79 characters, which a long temporary directory can exceed.
    EXPECT_EQ(std::string(p.sampler.sample_file), huge.substr(0, 79));
    const std::vector<std::int16_t>& v = p.sampler.data.peek().values;
    // Three loads show through: 5 and 6 from the last file, -3 and -4 from the short one, and the
    // first ramp from its third frame on.
    EXPECT_EQ(v, (std::vector<std::int16_t>{5, 6, -3, -4, 300, -7, 400, -7, 500, -7, 600, -7, 700, -7, 800, -7, 900,
                                            -7, 1000, -7}));
}

TEST(Sampler, OnlyRegularFilesAreLoaded)
{
    const std::string pipe = testing::TempDir() + "sample_pipe";
    // A pipe left by an earlier run would make mkfifo fail.
    unlink(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Turns the fatal exit into an exception that carries its status, so the test process survives
    // the failed load.
    set_fatal_hook([](int status) { throw std::runtime_error(std::to_string(status)); });
    // A directory can be opened for reading on Linux, so a successful open alone would not tell it
    // from a file.
    for (const std::string& path : {pipe, testing::TempDir()}) {
        testing::internal::CaptureStdout();
        std::string status;
        {
            SAMPLER s;
            try {
                s.load_SAMPLE(path.c_str()); // a pipe without a writer would block an ordinary open
            } catch (const std::runtime_error& e) {
                status = e.what();
            }
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, "255") << path;
        EXPECT_NE(printed.find("Error load [" + path + "]\nError load the file\n"), std::string::npos) << printed;
    }
    // The hook is global; the next test needs the plain exit back.
    set_fatal_hook(nullptr);
    unlink(pipe.c_str());
}

TEST(Sampler, MissingDefaultSampleEndsWith255)
{
    const std::string empty_dir = testing::TempDir() + "no_sounds";
    mkdir(empty_dir.c_str(), 0755);
    // The statement runs in a child process, so its change of directory does not reach the other
    // tests. If chdir fails, no sampler is built, the child does not exit with 255 and the test
    // fails.
    EXPECT_EXIT(
        {
            if (chdir(empty_dir.c_str()) == 0)
                SAMPLER s;
        },
        testing::ExitedWithCode(255), "");

    set_fatal_hook([](int status) { throw std::runtime_error(std::to_string(status)); });
    testing::internal::CaptureStdout();
    std::string status;
    {
        // Built outside the try: the default sample is found here, and only the explicit load is
        // meant to throw.
        SAMPLER s;
        try {
            s.load_SAMPLE("Sounds/missing.wav");
        } catch (const std::runtime_error& e) {
            status = e.what();
        }
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    set_fatal_hook(nullptr);
    EXPECT_EQ(status, "255");
    EXPECT_NE(printed.find("Error load [Sounds/missing.wav]\nError load the file\n"), std::string::npos) << printed;
}

TEST(Sampler, SaveToWavWritesTheLibrarySampleBack)
{
    std::string source = std::string(ZSY_SOURCE_DIR) + "/Sounds/drum.wav";
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(0, source.c_str(), 0x2000, 0, 0);
    ASSERT_NE(sample, nullptr);
    testing::internal::CaptureStdout();
    // Built before the change of directory, since its default sample is looked up from the current
    // one.
    SAMPLER sampler;
    testing::internal::GetCapturedStdout();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(testing::TempDir().c_str()), 0);
    sampler.SaveToWav(sample);
    std::ifstream written("record.wav", std::ios::binary);
    // Opened while still in the temporary directory, so the source path has to be absolute. Both
    // streams stay usable after the move back.
    std::ifstream original(source, std::ios::binary);
    ASSERT_EQ(chdir(here), 0);
    const std::string a((std::istreambuf_iterator<char>(written)), {});
    const std::string b((std::istreambuf_iterator<char>(original)), {});
    // More than the 44 header bytes, so two files that failed to open can't pass as equal.
    EXPECT_GT(a.size(), 44u);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print the binary contents.
    EXPECT_TRUE(a == b) << "record.wav differs from the canonical file it came from";
}

TEST(Sampler, LoadingWhileTheSoundThreadPlays)
{
    // Looping with the gate open, the sampler keeps reading the data during every load.
    Player p(10, 2);
    const std::string a = ramp_file(10);
    const std::string b = ramp_file(3000);
    std::atomic<bool> done{false};
    std::thread sound([&] {
        while (!done.load())
            p.sampler.evolue();
    });
    testing::internal::CaptureStdout();
    // Each load switches between 3000 and 10 frames. The last one, i = 49, is odd and loads the
    // short file, hence the final length of 10.
    for (int i = 0; i < 50; i++)
        p.sampler.load_SAMPLE(i % 2 ? a.c_str() : b.c_str());
    testing::internal::GetCapturedStdout();
    done.store(true);
    // The thread uses p, so it has to end before p is destroyed; destroying a thread that is still
    // joinable would also terminate the program.
    sound.join();
    EXPECT_EQ(p.sampler.length, 10);
}
