#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "child_process.h"
#include "wav_fixture.h"
#include "host/fsound.h"

namespace {

constexpr const char* kPatch = "tests/host/data/tone.zsy";
// Guards against a hung child, never a measure of speed.
constexpr double kPatience = 30;
constexpr int kFirstPort = 21040;
constexpr int kRate = 44100;
constexpr int kBufferFrames = 3072;
// Buffers the player may hand over before its patch plays: no more than the pipe and ALSA hold.
constexpr int kMostLeadingBuffers = 32;
const std::string kPrompt = "Press a corresponding number or ESC to quit\n";
const std::string kInitFailure = "Error!\nError initializing output device.\n";

// A home of the test's own, whose ALSA configuration adds a capturing PCM and one on a card that is not there.
class TestHome {
public:
    TestHome()
    {
        char pattern[] = "/tmp/zsy_sound_XXXXXX";
        path_ = mkdtemp(pattern);
        capture_ = path_ + "/capture";
        mkfifo(capture_.c_str(), 0600);
        mkfifo(capture_48k().c_str(), 0600);
        std::ofstream(path_ + "/.asoundrc") << "pcm.zsycapture {\n  type file\n  slave.pcm \"null\"\n  file \""
                                            << capture_
                                            << "\"\n  format \"raw\"\n  hint { show on description \"Capture\" }\n}\n"
                                               "pcm.zsymissing {\n  type hw\n  card 31\n"
                                               "  hint { show on description \"No such card\" }\n}\n"
                                               // A device that plays at 48000 Hz only, as many cards do.
                                               "pcm.zsycapture48 {\n  type plug\n  slave {\n    pcm {\n"
                                               "      type file\n      slave.pcm \"null\"\n      file \""
                                            << capture_48k()
                                            << "\"\n      format \"raw\"\n    }\n    rate 48000\n  }\n"
                                               "  hint { show on description \"Capture at 48000 Hz\" }\n}\n";
    }
    ~TestHome() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    std::vector<std::string> settings() const { return {"HOME=" + path_, "XDG_CONFIG_HOME=" + path_ + "/.config"}; }
    const std::string& path() const { return path_; }
    const std::string& capture() const { return capture_; }
    std::string capture_48k() const { return path_ + "/capture48"; }

private:
    std::string path_;
    std::string capture_;
};

std::string next_port_env()
{
    static int port = kFirstPort;
    return remote_port_env(port++);
}

// Shows the driver menu of an output and returns the key that selects `driver`, or 0 when it is not listed.
char driver_key(ChildProcess& player, char output_key, const std::string& driver)
{
    player.send(std::string(1, output_key));
    if (!player.wait_for(kPrompt, kPatience, 2))
        return 0;
    const std::string& shown = player.output();
    const size_t line = shown.find(" - " + driver + "\n", shown.find("Driver list"));
    if (line == std::string::npos)
        return 0;
    const size_t start = shown.rfind('\n', line) + 1;
    return static_cast<char>('0' + std::stoi(shown.substr(start, line - start)));
}

std::vector<std::int16_t> rendered_samples(const std::string& wav, double seconds)
{
    ChildProcess render(bin_path("zsyrender"), {kPatch, wav, std::to_string(seconds)});
    EXPECT_EQ(render.wait_exit(kPatience), 0) << render.output();
    std::ifstream file(wav, std::ios::binary);
    return wav_samples({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
}

// Reads `count` samples from the capture pipe while the player keeps writing.
std::vector<std::int16_t> captured_samples(int pipe, size_t count)
{
    std::vector<std::int16_t> samples(count);
    auto* bytes = reinterpret_cast<char*>(samples.data());
    size_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (have < count * 2 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipe, POLLIN, 0};
        poll(&ready, 1, 100);
        const ssize_t n = read(pipe, bytes + have, count * 2 - have);
        if (n > 0)
            have += static_cast<size_t>(n);
    }
    samples.resize(have / 2);
    return samples;
}

} // namespace

// What the player streams through libasound is, after the silent buffers before its patch starts, the offline render.
TEST(AlsaOutput, StreamEqualsTheOfflineRender)
{
    constexpr double kSeconds = 2.0;
    TestHome home;
    const std::vector<std::int16_t> expected = rendered_samples(home.path() + "/render.wav", kSeconds);
    ASSERT_EQ(expected.size(), static_cast<size_t>(2 * kSeconds * kRate));
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](std::int16_t s) { return s != 0; }))
        << "a silent render would match silence anywhere";

    std::vector<std::string> settings = home.settings();
    settings.push_back(next_port_env());
    ChildProcess player(bin_path("player"), {kPatch}, settings);
    // Opened before the player opens it, so that neither side waits for the other.
    const int capture = open(home.capture().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(capture, 0);
    const char key = driver_key(player, '3', "zsycapture");
    ASSERT_NE(key, 0) << player.output();
    player.send(std::string(1, key));
    ASSERT_TRUE(player.wait_for("Reading [", kPatience)) << player.output();
    const size_t lead_room = 2u * kMostLeadingBuffers * kBufferFrames;
    const std::vector<std::int16_t> got = captured_samples(capture, lead_room + expected.size());
    player.kill_now();
    close(capture);
    ASSERT_EQ(got.size(), lead_room + expected.size());

    // The stream starts on a buffer boundary once the patch is published; buffers before that stay silent.
    bool found = false;
    for (size_t lead = 0; lead <= lead_room && !found; lead += 2 * kBufferFrames) {
        const auto start = got.begin() + static_cast<std::ptrdiff_t>(lead);
        if (!std::equal(expected.begin(), expected.end(), start))
            continue;
        found = true;
        EXPECT_TRUE(std::all_of(got.begin(), start, [](std::int16_t s) { return s == 0; }));
    }
    EXPECT_TRUE(found) << "no buffer boundary where the capture matches the render";
}

// A device at 48000 Hz only: a 300 Hz oscillator (147 frames a cycle at 44100 Hz, exactly) is played at 300 Hz,
// every cycle as long as the next: the resampled stream has no hole.
TEST(AlsaOutput, DeviceAtAnotherRatePlaysAtThePitch)
{
    TestHome home;
    std::vector<std::string> settings = home.settings();
    settings.push_back(next_port_env());
    ChildProcess player(bin_path("player"), {"tests/host/data/sine300.zsy"}, settings);
    const int capture = open(home.capture_48k().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(capture, 0);
    const char key = driver_key(player, '3', "zsycapture48");
    ASSERT_NE(key, 0) << player.output();
    player.send(std::string(1, key));
    ASSERT_TRUE(player.wait_for("Reading [", kPatience)) << player.output();
    const size_t lead_room = 2u * kMostLeadingBuffers * kBufferFrames * 48000 / kRate;
    const std::vector<std::int16_t> got = captured_samples(capture, lead_room + 2 * 48000);
    player.kill_now();
    close(capture);
    ASSERT_EQ(got.size(), lead_room + 2 * 48000);
    const std::vector<double> crossings = rising_crossings(got, 48000);
    ASSERT_GT(crossings.size(), 200u) << "the player stayed silent";
    for (size_t i = 1; i < crossings.size(); i++)
        ASSERT_NEAR(crossings[i] - crossings[i - 1], 160.0, 0.01) << "cycle " << i;
}

// A sound server of the test's own, with one sink that plays to nowhere: its sinks are offered and one plays.
TEST(PulseOutput, OffersTheServersSinksAndPlaysToOne)
{
    ASSERT_EQ(access("/usr/bin/pulseaudio", X_OK), 0) << "no sound server: scripts/install-deps.sh installs pulseaudio";
    TestHome home;
    const std::string socket = home.path() + "/server";
    mkdir((home.path() + "/run").c_str(), 0700);
    ChildProcess server("/usr/bin/pulseaudio",
                        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                         "-Lmodule-null-sink sink_name=zsy_test_sink",
                         "-Lmodule-native-protocol-unix auth-anonymous=1 socket=" + socket},
                        {"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + home.path() + "/run"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (access(socket.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        server.wait_for("never printed", 0.05);
    ASSERT_EQ(access(socket.c_str(), F_OK), 0) << server.output();

    ChildProcess player(bin_path("player"), {}, {"PULSE_SERVER=unix:" + socket, next_port_env()});
    const char key = driver_key(player, '2', "zsy_test_sink");
    ASSERT_NE(key, 0) << player.output();
    EXPECT_NE(player.output().find("1 - default\n"), std::string::npos) << "the server's default comes first";
    player.send(std::string(1, key));
    ASSERT_TRUE(player.wait_for("Reading [", kPatience)) << player.output();
    EXPECT_EQ(player.output().find("Error!"), std::string::npos) << player.output();
}

// A device or server that is not there: the player says so with the library's text and ends on the stream failure.
TEST(SoundOutputs, MissingDeviceOrServer)
{
    TestHome home;
    const struct {
        const char* what;
        char output_key;
        const char* driver;
        std::vector<std::string> settings;
    } cases[] = {
        {"ALSA card missing", '3', "zsymissing", home.settings()},
        {"no sound server", '2', "default", {"PULSE_SERVER=unix:" + home.path() + "/no-server"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> settings = c.settings;
        settings.push_back(next_port_env());
        ChildProcess player(bin_path("player"), {}, settings);
        const char key = driver_key(player, c.output_key, c.driver);
        ASSERT_NE(key, 0) << player.output();
        player.send(std::string(1, key));
        EXPECT_EQ(player.wait_exit(kPatience), 1);
        EXPECT_NE(player.output().find(kInitFailure), std::string::npos) << player.output();
    }
}

// Without /dev/dsp devices OSS offers no driver, and initialising it fails as a missing device.
TEST(SoundOutputs, OssWithoutDevices)
{
    glob_t found;
    const bool any = glob("/dev/dsp*", 0, nullptr, &found) == 0;
    globfree(&found);
    if (any)
        GTEST_SKIP() << "this machine has OSS devices";
    ASSERT_TRUE(FSOUND_SetOutput(kOutputOss));
    EXPECT_EQ(FSOUND_GetNumDrivers(), 0);
    FSOUND_SetDriver(0);
    EXPECT_FALSE(FSOUND_Init(kRate, 32, 0));
    EXPECT_EQ(FSOUND_GetError(), kSoundInit);
}
