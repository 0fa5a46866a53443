// Audio host: the JACK output (a JACK server, or PipeWire's JACK support): ports out_L, out_R and midi_in,
// the stream rendered inside JACK's process callback, MIDI messages applied at their frames. A server at another
// rate than the stream's is played through a resampler, and followed when its rate changes.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/fsound.h"
#include "host/midi.h"
#include "host/rate_bridge.h"
#include "host/sound_output.h"

namespace {

constexpr float kFromSixteenBits = 1.0f / 32768.0f;
constexpr const char* kGone = "\nThe JACK server is gone: no more sound until the program is started again.\n";

// The server libjack connects to: JACK_DEFAULT_SERVER, else "default".
const char* server_name()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? name : "default";
}

// libjack's own messages would repeat ours in its words.
void quiet(const char*) {}

class JackSink : public SoundSink {
public:
    JackSink(jack_client_t* client, int rate) : client_(client), rate_(rate) {}
    ~JackSink() override { jack_client_close(client_); }
    JackSink(const JackSink&) = delete;
    JackSink& operator=(const JackSink&) = delete;

    // Registers the ports and the callbacks, starts, and joins the system's playback and MIDI capture ports.
    bool start()
    {
        left_ = jack_port_register(client_, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right_ = jack_port_register(client_, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midi_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!left_ || !right_ || !midi_ || jack_set_process_callback(client_, process, this) != 0 ||
            jack_set_sample_rate_callback(client_, rate_changed, this) != 0)
            return false;
        jack_on_info_shutdown(client_, gone, this);
        if (jack_activate(client_) != 0)
            return false;
        connect_to_system();
        return true;
    }

    // Never called: the server calls for sound through attach().
    bool write(const std::int16_t*, int) override { return false; }
    bool calls_stream() const override { return true; }

    void attach(StreamSource* source) override
    {
        // The process callback may be using the old source: wait until it is done with it.
        source_.store(nullptr);
        wait_for_period();
        if (source) {
            scratch_.assign(2 * static_cast<size_t>(source->max_frames()), 0);
            source_.store(source);
        }
    }

    // Off the audio thread: the resampler for the server's rate (none at the stream's own), made before the
    // process callback may see it; the one it replaces is freed once no period uses it. False for a rate the
    // resampler cannot convert to: the ports play silence then.
    bool follow(int server_rate)
    {
        if (server_rate == server_rate_) // the server tells its rate again as the callback is set
            return !silent_.load();
        server_rate_ = server_rate;
        std::unique_ptr<RateBridge> next;
        if (server_rate != rate_) {
            next = std::make_unique<RateBridge>();
            if (!next->setup(rate_, server_rate))
                next.reset();
        }
        silent_.store(server_rate != rate_ && !next);
        bridge_.store(next.get());
        wait_for_period();
        owned_bridge_ = std::move(next);
        return !silent_.load();
    }

private:
    static int process(jack_nframes_t frames, void* self) { return static_cast<JackSink*>(self)->play(frames); }

    static int rate_changed(jack_nframes_t rate, void* self)
    {
        if (static_cast<JackSink*>(self)->follow(static_cast<int>(rate)))
            return 0;
        std::printf("The JACK server now runs at %u Hz, a rate this instrument cannot play at.\n", rate);
        return 1;
    }

    // Once this returns, no period reads what was published before it was called.
    void wait_for_period() const
    {
        while (processing_.load())
            std::this_thread::yield();
    }

    // A write(2) of a constant: no lock, no allocation, whatever thread libjack calls this on.
    static void gone(jack_status_t, const char*, void*)
    {
        const ssize_t written = ::write(1, kGone, std::strlen(kGone));
        (void)written;
    }

    int play(jack_nframes_t frame_count)
    {
        const int frames = static_cast<int>(frame_count);
        auto* left = static_cast<float*>(jack_port_get_buffer(left_, frame_count));
        auto* right = static_cast<float*>(jack_port_get_buffer(right_, frame_count));
        void* midi = jack_port_get_buffer(midi_, frame_count);
        // Raised before the source is read, so that attach() sees it (sequentially consistent, both sides).
        processing_.store(true);
        StreamSource* source = source_.load();
        RateBridge* bridge = bridge_.load();
        if (!source || silent_.load()) {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            processing_.store(false);
            return 0;
        }
        const int count = static_cast<int>(jack_midi_get_event_count(midi));
        const auto offset_of = [midi](int i) {
            jack_midi_event_t event;
            return jack_midi_event_get(&event, midi, static_cast<uint32_t>(i)) == 0 ? event.time : 0;
        };
        const auto apply = [midi, source](int i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, midi, static_cast<uint32_t>(i)) == 0)
                source->midi(event.buffer, event.size);
        };
        const auto render_piece = [this, source, left, right](int from, int n) {
            render(*source, left + from, right + from, n);
        };
        if (bridge)
            bridge->play(*source, left, right, frames, count, offset_of, apply);
        else
            render_in_pieces(frames, count, offset_of, apply, render_piece);
        processing_.store(false);
        return 0;
    }

    // The stream's 16-bit frames as JACK's floats: s / 32768 keeps every value exact.
    void render(StreamSource& source, float* left, float* right, int frames)
    {
        const int most = source.max_frames();
        for (int done = 0; done < frames;) {
            const int n = std::min(most, frames - done);
            source.fill(scratch_.data(), n);
            for (int i = 0; i < n; i++) {
                left[done + i] = scratch_[2 * i] * kFromSixteenBits;
                right[done + i] = scratch_[2 * i + 1] * kFromSixteenBits;
            }
            done += n;
        }
    }

    void connect_to_system()
    {
        if (const char** playback =
                jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
            jack_connect(client_, jack_port_name(left_), playback[0]);
            jack_connect(client_, jack_port_name(right_), playback[1] ? playback[1] : playback[0]);
            jack_free(playback);
        }
        if (const char** keyboards =
                jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
            for (const char** k = keyboards; *k; ++k)
                jack_connect(client_, *k, jack_port_name(midi_));
            jack_free(keyboards);
        }
    }

    jack_client_t* client_;
    int rate_;
    int server_rate_ = 0;
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midi_ = nullptr;
    std::vector<std::int16_t> scratch_;
    std::atomic<StreamSource*> source_{nullptr};
    std::atomic<bool> processing_{false};
    std::unique_ptr<RateBridge> owned_bridge_;
    std::atomic<RateBridge*> bridge_{nullptr};
    std::atomic<bool> silent_{false};
};

class JackOutput : public SoundOutput {
public:
    std::vector<std::string> drivers() override { return {server_name()}; }

    std::unique_ptr<SoundSink> open(int driver, int rate, int* error) override
    {
        *error = kSoundInit;
        if (driver != 0)
            return nullptr;
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
        jack_status_t status{};
        jack_client_t* client = jack_client_open(program_invocation_short_name, JackNoStartServer, &status);
        if (!client) {
            std::printf("No JACK server \"%s\" is running: start it (or PipeWire's JACK support) first.\n",
                        server_name());
            return nullptr;
        }
        auto sink = std::make_unique<JackSink>(client, rate);
        const jack_nframes_t server_rate = jack_get_sample_rate(client);
        if (!sink->follow(static_cast<int>(server_rate))) {
            std::printf("The JACK server runs at %u Hz, a rate this instrument cannot play at.\n", server_rate);
            return nullptr;
        }
        if (!sink->start())
            return nullptr;
        return sink;
    }
};

} // namespace

SoundOutput& jack_output()
{
    static JackOutput output;
    return output;
}
