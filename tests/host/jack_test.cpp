// The player inside a JACK server of the test's own (the dummy driver, at the rate the test asks), heard and
// played by two clients of the test: one sends MIDI notes, the other records the player's ports.
#include <gtest/gtest.h>

#include <glob.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "host/fsound.h"
#include "jack_fixture.h"
#include "midi_fixture.h"
#include "wav_fixture.h"

namespace {

constexpr const char* kPatch = "tests/host/data/keys.zsy";
// Guards against a hung child or server, never a measure of speed.
constexpr double kPatience = 30;
constexpr int kFirstPort = 21080;
constexpr int kRate = 44100;
// The first note, counted from the first period after the test's clients are connected: not on a period boundary.
constexpr long long kLead = 3 * kPeriod + 77;
// Where the same first note lies in the offline render.
constexpr long long kRenderStart = 1000;
constexpr long long kRecordFrames = 3 * kRate;

struct TimedNote {
    long long frame; // from the first note
    unsigned char bytes[3];
};

// Held, retriggered legato, a note-off of a note no longer held, a release, a note outside the table.
const TimedNote kTune[] = {
    {0, {0x90, 60, 100}},      {9000, {0x90, 67, 90}},   {15000, {0x80, 60, 0}}, {20011, {0x80, 67, 0}},
    {30000, {0x91, 72, 80}},   {30500, {0x91, 72, 0}},   {33333, {0x90, 5, 100}}, {40000, {0x90, 48, 100}},
};
constexpr long long kTuneFrames = 50000;

std::unique_ptr<ChildProcess> start_player(const std::string& server, const char* patch = kPatch)
{
    static int port = kFirstPort;
    auto player = std::make_unique<ChildProcess>(
        bin_path("player"), std::vector<std::string>{patch},
        std::vector<std::string>{"JACK_DEFAULT_SERVER=" + server, remote_port_env(port++)});
    player->send("51"); // JACK, its one server
    return player;
}

// The test's two clients: "zsy_keys" plays kTune into player:midi_in, "zsy_ears" records player:out_L/out_R.
class Studio {
public:
    explicit Studio(const std::string& server)
        : keys_(join(server, "zsy_keys")), ears_(join(server, "zsy_ears")), left_(kRecordFrames), right_(kRecordFrames)
    {
        if (!keys_ || !ears_)
            return;
        midi_out_ = jack_port_register(keys_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_left_ = jack_port_register(ears_, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in_right_ = jack_port_register(ears_, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(keys_, play_keys, this);
        jack_set_process_callback(ears_, listen, this);
        ok_ = midi_out_ && in_left_ && in_right_ && jack_activate(ears_) == 0 && jack_activate(keys_) == 0 &&
              jack_connect(ears_, "player:out_L", "zsy_ears:in_L") == 0 &&
              jack_connect(ears_, "player:out_R", "zsy_ears:in_R") == 0 &&
              jack_connect(keys_, "zsy_keys:midi_out", "player:midi_in") == 0;
        connected_.store(ok_);
    }
    ~Studio()
    {
        for (jack_client_t* c : {keys_, ears_})
            if (c)
                jack_client_close(c);
    }
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    bool ok() const { return ok_; }
    jack_client_t* client() const { return ears_; }

    // Waits until the tune has been played and recorded to its end.
    bool wait_for_tune()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
        while (std::chrono::steady_clock::now() < deadline) {
            const long long first_note = first_note_.load();
            if (first_note >= 0 && recorded_.load() >= first_note - first_recorded_.load() + kTuneFrames)
                return true;
            usleep(20000);
        }
        return false;
    }

    // The recording as 16-bit stereo: the player's float is its 16-bit sample over 32768, exactly.
    std::vector<std::int16_t> recording() const
    {
        std::vector<std::int16_t> samples;
        for (long long i = 0; i < recorded_.load(); i++)
            for (float v : {left_[i], right_[i]})
                samples.push_back(static_cast<std::int16_t>(std::lrint(v * 32768.0f)));
        return samples;
    }
    // Where the first note was sent, counted in recorded frames.
    long long first_note_index() const { return first_note_.load() - first_recorded_.load(); }
    bool gap() const { return gap_.load(); }
    bool late() const { return late_.load(); }

private:
    static int play_keys(jack_nframes_t frames, void* self) { return static_cast<Studio*>(self)->play(frames); }
    static int listen(jack_nframes_t frames, void* self) { return static_cast<Studio*>(self)->record(frames); }

    int play(jack_nframes_t frames)
    {
        void* out = jack_port_get_buffer(midi_out_, frames);
        jack_midi_clear_buffer(out);
        const long long start = jack_last_frame_time(keys_);
        if (!connected_.load())
            return 0;
        if (first_note_.load() < 0)
            first_note_.store(start + kLead);
        const long long first = first_note_.load();
        for (; sent_ < std::size(kTune) && first + kTune[sent_].frame < start + frames; sent_++) {
            const long long offset = first + kTune[sent_].frame - start;
            if (offset < 0)
                late_.store(true);
            jack_midi_event_write(out, static_cast<jack_nframes_t>(std::max(0LL, offset)), kTune[sent_].bytes, 3);
        }
        return 0;
    }

    int record(jack_nframes_t frames)
    {
        const long long start = jack_last_frame_time(ears_);
        if (first_recorded_.load() < 0)
            first_recorded_.store(start);
        else if (start != next_start_)
            gap_.store(true);
        next_start_ = start + frames;
        const auto* l = static_cast<const float*>(jack_port_get_buffer(in_left_, frames));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(in_right_, frames));
        const long long at = recorded_.load();
        const long long n = std::min<long long>(frames, kRecordFrames - at);
        std::copy(l, l + n, left_.begin() + at);
        std::copy(r, r + n, right_.begin() + at);
        recorded_.store(at + n);
        return 0;
    }

    jack_client_t* keys_;
    jack_client_t* ears_;
    jack_port_t* midi_out_ = nullptr;
    jack_port_t* in_left_ = nullptr;
    jack_port_t* in_right_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> connected_{false};
    std::vector<float> left_;
    std::vector<float> right_;
    std::atomic<long long> recorded_{0};
    std::atomic<long long> first_recorded_{-1};
    long long next_start_ = 0;
    std::atomic<long long> first_note_{-1};
    size_t sent_ = 0;
    std::atomic<bool> gap_{false};
    std::atomic<bool> late_{false};
};

// kTune as a MIDI file whose first note lies at kRenderStart: 22050 ticks a quarter note at 120 beats a minute
// make one tick one frame.
MidiBytes tune_file()
{
    MidiBytes body;
    long long at = 0;
    for (const TimedNote& n : kTune) {
        put_quantity(body, static_cast<unsigned long>(kRenderStart + n.frame - at));
        body.insert(body.end(), n.bytes, n.bytes + 3);
        at = kRenderStart + n.frame;
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    return midi_file(0, 22050, {midi_track(body)});
}

std::vector<std::int16_t> offline_render()
{
    const std::string mid = write_bytes("jack_tune.mid", tune_file());
    const std::string wav = testing::TempDir() + "jack_tune.wav";
    const double seconds = static_cast<double>(kRenderStart + kTuneFrames) / kRate;
    ChildProcess render(bin_path("zsyrender"), {"--midi", mid, kPatch, wav, std::to_string(seconds)});
    EXPECT_EQ(render.wait_exit(kPatience), 0) << render.output();
    std::ifstream file(wav, std::ios::binary);
    return wav_samples({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
}

long long first_sound(const std::vector<std::int16_t>& samples)
{
    const auto found = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    return found == samples.end() ? -1 : static_cast<long long>(found - samples.begin()) / 2;
}

} // namespace

// Notes sent at frame offsets inside JACK periods sound at those frames, and what the player's ports carry is the
// offline render of the same notes, frame for frame.
TEST(JackOutput, PlaysTheNotesAsTheOfflineRender)
{
    const std::vector<std::int16_t> expected = offline_render();
    const long long expected_start = first_sound(expected);
    ASSERT_GE(expected_start, kRenderStart) << "the patch is silent until the first note";

    JackServer server(kRate);
    ASSERT_TRUE(server.ready()) << server.output();
    auto player = start_player(server.name());
    ASSERT_TRUE(player->wait_for("Reading [", kPatience)) << player->output();
    Studio studio(server.name());
    ASSERT_TRUE(studio.ok()) << "the test's clients could not join the player's ports";
    for (const char* connection : {"player:out_L>system:playback_1", "player:out_R>system:playback_2"}) {
        const std::string c = connection;
        const jack_port_t* port = jack_port_by_name(studio.client(), c.substr(0, c.find('>')).c_str());
        ASSERT_NE(port, nullptr) << c;
        EXPECT_TRUE(jack_port_connected_to(port, c.substr(c.find('>') + 1).c_str())) << c;
    }
    ASSERT_TRUE(studio.wait_for_tune()) << player->output();
    ASSERT_FALSE(studio.gap()) << "the server skipped periods: the recording has holes";
    ASSERT_FALSE(studio.late());

    const std::vector<std::int16_t> got = studio.recording();
    const long long got_start = first_sound(got);
    ASSERT_GE(got_start, 0) << "the player stayed silent";
    EXPECT_EQ(got_start - studio.first_note_index(), expected_start - kRenderStart)
        << "the first note sounds at the frame it was sent at";
    const long long frames = kRenderStart + kTuneFrames - expected_start;
    ASSERT_GE(static_cast<long long>(got.size()) / 2, got_start + frames);
    for (long long i = 0; i < 2 * frames; i++)
        ASSERT_EQ(got[2 * got_start + i], expected[2 * expected_start + i])
            << "first difference at frame " << i / 2 << " after the first sound";
    // The server goes first: a player killed in the middle of a period would hold it for its whole patience.
    server.stop();
}

// No server: one line that says so, and the player ends with status 1.
TEST(JackOutput, RefusesAMissingServer)
{
    auto player = start_player("zsytest_nobody");
    EXPECT_EQ(player->wait_exit(kPatience), 1);
    EXPECT_NE(player->output().find("JACK Driver list\n"), std::string::npos) << player->output();
    EXPECT_NE(player->output().find("No JACK server \"zsytest_nobody\" is running: start it (or PipeWire's JACK "
                                    "support) first.\n"),
              std::string::npos)
        << player->output();
}

// Servers at other rates: a 300 Hz oscillator (147 frames a cycle at the stream's rate, exactly) is recorded at
// 300 Hz, every cycle as long as the next (a hole, a repeated or a dropped piece would make one longer or shorter).
TEST(JackOutput, OtherRatesPlayAtThePitchWithNoGap)
{
    constexpr double kTone = 300.0;
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        JackServer server(rate);
        ASSERT_TRUE(server.ready()) << server.output();
        auto player = start_player(server.name(), "tests/host/data/sine300.zsy");
        ASSERT_TRUE(player->wait_for("Reading [", kPatience)) << player->output();
        Studio studio(server.name());
        ASSERT_TRUE(studio.ok()) << "the test's clients could not join the player's ports";
        ASSERT_TRUE(studio.wait_for_tune()) << player->output();
        ASSERT_FALSE(studio.gap()) << "the server skipped periods: the recording has holes";
        const std::vector<std::int16_t> got = studio.recording();
        const std::vector<double> crossings = rising_crossings(got, rate);
        ASSERT_GT(crossings.size(), 100u) << "the player stayed silent";
        const double cycle = rate / kTone;
        for (size_t i = 1; i < crossings.size(); i++)
            ASSERT_NEAR(crossings[i] - crossings[i - 1], cycle, 0.01) << "cycle " << i << " at " << crossings[i];
        const double mean = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
        EXPECT_NEAR(rate / mean, kTone, 0.001);
        server.stop();
    }
}

// The server goes away while the player plays: it says so, and its other threads go on.
TEST(JackOutput, ServerGoneAtRunTime)
{
    JackServer server(kRate);
    ASSERT_TRUE(server.ready()) << server.output();
    auto player = start_player(server.name());
    ASSERT_TRUE(player->wait_for("Reading [", kPatience)) << player->output();
    server.stop();
    ASSERT_TRUE(player->wait_for("The JACK server is gone", kPatience)) << player->output();
    const std::string said = player->output();
    const size_t before = static_cast<size_t>(std::count(said.begin(), said.end(), '\n'));
    ASSERT_TRUE(player->wait_for("\n", kPatience, static_cast<int>(before) + 2)) << "the main thread goes on";
    EXPECT_NE(player->output().find("Reading [", said.size()), std::string::npos) << player->output();
}

namespace {

std::atomic<long long> filled_frames{0};

// A client of the test's own that counts the server's periods, to wait on periods rather than on time.
class Periods {
public:
    explicit Periods(const std::string& server) : client_(join(server, "zsy_periods"))
    {
        if (client_)
            ok_ = jack_set_process_callback(client_, tick, this) == 0 && jack_activate(client_) == 0;
    }
    ~Periods()
    {
        if (client_)
            jack_client_close(client_);
    }
    Periods(const Periods&) = delete;
    Periods& operator=(const Periods&) = delete;

    bool ok() const { return ok_; }
    // Waits until the server has run `n` more periods.
    bool wait(long long n)
    {
        const long long until = count_.load() + n;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
        while (count_.load() < until && std::chrono::steady_clock::now() < deadline)
            usleep(1000);
        return count_.load() >= until;
    }

private:
    static int tick(jack_nframes_t, void* self)
    {
        static_cast<Periods*>(self)->count_.fetch_add(1);
        return 0;
    }

    jack_client_t* client_;
    bool ok_ = false;
    std::atomic<long long> count_{0};
};

int count_frames(FSOUND_STREAM*, void*, int length, void*)
{
    filled_frames.fetch_add(length / 4);
    return 1;
}

} // namespace

// In the sound layer: JACK's thread calls the one stream it plays, refuses a second, and never calls a stopped one.
TEST(JackOutput, OneStreamCalledByTheServerUntilStopped)
{
    JackServer server(kRate);
    ASSERT_TRUE(server.ready()) << server.output();
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    ASSERT_TRUE(FSOUND_SetOutput(kOutputJack));
    ASSERT_EQ(FSOUND_GetNumDrivers(), 1);
    EXPECT_EQ(std::string(FSOUND_GetDriverName(0)), server.name());
    FSOUND_SetDriver(0);
    ASSERT_TRUE(FSOUND_Init(kRate, 32, 0)) << FSOUND_GetError();
    FSOUND_STREAM* first = FSOUND_Stream_Create(count_frames, 12288, 0x1000150, kRate, nullptr);
    FSOUND_STREAM* second = FSOUND_Stream_Create(count_frames, 12288, 0x1000150, kRate, nullptr);
    ASSERT_EQ(FSOUND_Stream_Play(0, first), 0);
    EXPECT_EQ(FSOUND_Stream_Play(0, second), -1);
    EXPECT_EQ(FSOUND_GetError(), kSoundAllocated);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (filled_frames.load() < 4 * kPeriod && std::chrono::steady_clock::now() < deadline)
        usleep(1000);
    EXPECT_GE(filled_frames.load(), 4 * kPeriod) << "the server calls the stream";
    Periods periods(server.name());
    ASSERT_TRUE(periods.ok());
    FSOUND_Stream_Close(first);
    const long long after_stop = filled_frames.load();
    ASSERT_TRUE(periods.wait(17)) << "the server runs on";
    EXPECT_EQ(filled_frames.load(), after_stop) << "a stopped stream is never called again";
    FSOUND_Stream_Close(second);
    FSOUND_Close();
    unsetenv("JACK_DEFAULT_SERVER");
}
