// Audio host: the JACK output (a JACK server, or PipeWire's JACK support): ports out_L, out_R and midi_in,
// the stream rendered inside JACK's process callback, MIDI messages applied at their frames.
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
    explicit JackSink(jack_client_t* client) : client_(client) {}
    ~JackSink() override { jack_client_close(client_); }
    JackSink(const JackSink&) = delete;
    JackSink& operator=(const JackSink&) = delete;

    // Registers the ports and the callbacks, starts, and joins the system's playback and MIDI capture ports.
    bool start()
    {
        left_ = jack_port_register(client_, "out_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right_ = jack_port_register(client_, "out_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midi_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!left_ || !right_ || !midi_ || jack_set_process_callback(client_, process, this) != 0)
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
        while (processing_.load())
            std::this_thread::yield();
        if (source) {
            scratch_.assign(2 * static_cast<size_t>(source->max_frames()), 0);
            source_.store(source);
        }
    }

private:
    static int process(jack_nframes_t frames, void* self) { return static_cast<JackSink*>(self)->play(frames); }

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
        if (!source) {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            processing_.store(false);
            return 0;
        }
        const int count = static_cast<int>(jack_midi_get_event_count(midi));
        render_in_pieces(
            frames, count,
            [midi](int i) {
                jack_midi_event_t event;
                return jack_midi_event_get(&event, midi, static_cast<uint32_t>(i)) == 0 ? event.time : 0;
            },
            [midi, source](int i) {
                jack_midi_event_t event;
                if (jack_midi_event_get(&event, midi, static_cast<uint32_t>(i)) == 0)
                    source->midi(event.buffer, event.size);
            },
            [this, source, left, right](int from, int n) { render(*source, left + from, right + from, n); });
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
    jack_port_t* left_ = nullptr;
    jack_port_t* right_ = nullptr;
    jack_port_t* midi_ = nullptr;
    std::vector<std::int16_t> scratch_;
    std::atomic<StreamSource*> source_{nullptr};
    std::atomic<bool> processing_{false};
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
        auto sink = std::make_unique<JackSink>(client);
        const jack_nframes_t server_rate = jack_get_sample_rate(client);
        if (server_rate != static_cast<jack_nframes_t>(rate)) {
            std::printf("The JACK server runs at %u Hz; this instrument plays at %d Hz only: restart it at %d Hz.\n",
                        server_rate, rate, rate);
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
