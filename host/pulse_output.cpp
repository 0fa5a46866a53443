// Audio host: the sound-server output (PulseAudio, or PipeWire's PulseAudio interface) through libpulse.
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include "host/fsound.h"
#include "host/sound_output.h"

namespace {

constexpr const char* kClientName = "player";
constexpr const char* kDefaultSink = "default";
// 3072 stereo 16-bit frames, about 70 ms at 44100 Hz.
constexpr uint32_t kBufferBytes = 12288;

// Owns the connection and frees it once, which is why copying is ruled out.
class PulseSink : public SoundSink {
public:
    explicit PulseSink(pa_simple* server) : server_(server) {}
    ~PulseSink() override { pa_simple_free(server_); }
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    bool write(const std::int16_t* frames, int frame_count) override
    {
        int error = 0;
        // Four bytes a frame: two 16-bit channels. The call blocks while the server's queue is
        // full.
        return pa_simple_write(server_, frames, static_cast<size_t>(frame_count) * 4, &error) >= 0;
    }

private:
    pa_simple* server_;
};

// libpulse calls this once for each sink, then once more with last set and no sink. names is the
// vector list_sinks passed in; the name is copied because info lives only during the call.
void add_sink(pa_context*, const pa_sink_info* info, int last, void* names)
{
    if (!last && info)
        static_cast<std::vector<std::string>*>(names)->push_back(info->name);
}

// Runs the loop until the operation ends; false when the server goes away first.
bool finish(pa_mainloop* loop, pa_context* context, pa_operation* operation)
{
    // Each iteration blocks for an event, so a lost connection must end the loop; the operation is
    // then not DONE and the result is false.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || pa_mainloop_iterate(loop, 1, nullptr) < 0)
            break;
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// The sinks of the running server; none when no server answers. Listing never starts a server.
void list_sinks(std::vector<std::string>* names)
{
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context_state_t state;
        // Connecting passes through several good states; the loop ends at READY, at a failed one
        // or when the mainloop breaks, and only READY goes on to the query.
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                break;
        if (state == PA_CONTEXT_READY)
            finish(loop, context, pa_context_get_sink_info_list(context, add_sink, names));
        pa_context_disconnect(context);
    }
    // The context runs on the loop's API, so the loop is freed last.
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
}

class PulseOutput : public SoundOutput {
public:
    std::vector<std::string> drivers() override
    {
        // Entry 0 exists even with no server running; the sinks it reports start at 1.
        std::vector<std::string> names{kDefaultSink};
        list_sinks(&names);
        return names;
    }

    std::unique_ptr<SoundSink> open(int driver, int rate, int* error) override
    {
        const std::vector<std::string> names = drivers();
        if (driver < 0 || driver >= static_cast<int>(names.size())) {
            *error = kSoundInit;
            return nullptr;
        }
        const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), 2};
        // About three buffers queued at the server, refilled one buffer at a time.
        const pa_buffer_attr queue{static_cast<uint32_t>(-1), 3 * kBufferBytes, static_cast<uint32_t>(-1),
                                   kBufferBytes, static_cast<uint32_t>(-1)};
        // The default entry is only a label: a null name lets the server choose. Another name
        // points into names, which lives until the call is over.
        const char* sink = driver == 0 ? nullptr : names[driver].c_str();
        pa_simple* server =
            pa_simple_new(nullptr, kClientName, PA_STREAM_PLAYBACK, sink, "patch", &format, nullptr, &queue, nullptr);
        if (!server) {
            *error = kSoundInit;
            return nullptr;
        }
        return std::make_unique<PulseSink>(server);
    }
};

} // namespace

SoundOutput& pulse_output()
{
    static PulseOutput output;
    return output;
}
