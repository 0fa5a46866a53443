/*
 * Plays callback-driven 16-bit stereo streams through one opened sink. FSOUND_Init opens the sink
 * for the chosen output and driver, and streams can be created and played only after that. A
 * playing stream is driven in one of two ways: a mixing thread fills its buffer and writes it to
 * the sink, or the sink itself calls the stream. Choosing an output or driver is refused while a
 * sink is open, and FSOUND_Close stops the playing streams before releasing it.
 */
#include "host/fsound.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include "engine/sound_error.h"
#include "host/sound_output.h"

// While a stream plays, either mixer is joinable or caller is set, never both; the functions below
// test the two to tell whether it is in use.
struct FSOUND_STREAM : StreamSource {
    FSOUND_STREAMCALLBACK callback = nullptr;
    FSOUND_MIDICALLBACK midi_callback = nullptr;
    void* userdata = nullptr;
    int rate = 0;
    std::vector<std::int16_t> buffer;
    std::thread mixer;
    std::atomic<bool> stop{false};
    SoundSink* caller = nullptr; // the sink that calls this stream from its server's thread, if any

    void fill(std::int16_t* frames, int frame_count) override
    {
        // The callback counts in bytes: a frame is two 16-bit samples, so 256 frames are 1024
        // bytes.
        callback(this, frames, frame_count * 4, userdata);
    }
    int max_frames() const override { return static_cast<int>(buffer.size() / 2); }
    void midi(const unsigned char* bytes, std::size_t size) override
    {
        if (midi_callback)
            midi_callback(this, bytes, static_cast<int>(size), userdata);
    }
};

namespace {

constexpr float kVersion = 3.74f;
// Above every ordinary thread, below the kernel's interrupt threads (50).
constexpr int kMixPriority = 10;

// A non-null sink means the layer is initialised. The lock guards the playing list only.
struct LayerState {
    int output = kOutputNoSound;
    int driver = 0;
    std::vector<std::string> driver_names;
    std::unique_ptr<SoundSink> sink;
    std::vector<FSOUND_STREAM*> playing;
    std::mutex playing_lock;
};

LayerState& layer()
{
    static LayerState state;
    return state;
}

void refresh_driver_names()
{
    // An output that is not found leaves an empty list, so no driver name from the previous one
    // survives.
    SoundOutput* out = find_sound_output(layer().output);
    layer().driver_names = out ? out->drivers() : std::vector<std::string>{};
}

// Real time when the system grants it; an ordinary thread does when it does not.
void ask_real_time()
{
    sched_param param{};
    param.sched_priority = kMixPriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// How many buffers in a row a device may take at once before the mixing thread keeps time
// itself: a real device blocks once its own buffer is full; one that never does (ALSA's
// "null", a file) would otherwise have the thread spin at real-time priority.
constexpr int kInstantWritesAllowed = 8;

// The mixing thread: fill, hand over, and keep real time when the sink does not (or fails).
void mix(FSOUND_STREAM* stream, SoundSink* sink)
{
    ask_real_time();
    using Clock = std::chrono::steady_clock;
    const int bytes = static_cast<int>(stream->buffer.size() * sizeof(std::int16_t));
    const int frames = bytes / 4;
    // The time one buffer lasts: 4096 bytes are 1024 frames, about 21.3 ms at 48000 Hz.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / stream->rate));
    auto deadline = Clock::now();
    int instant_writes = 0;
    // Tested once per buffer, so a stop takes effect after the current callback, write and any
    // sleep.
    while (!stream->stop.load(std::memory_order_acquire)) {
        stream->callback(stream, stream->buffer.data(), bytes, stream->userdata);
        const auto before = Clock::now();
        const bool written = sink->write(stream->buffer.data(), frames);
        const auto after = Clock::now();
        if (written && !sink->needs_clock()) {
            // Under a quarter of the period counts as instant, about 5.3 ms for a 21.3 ms buffer.
            // Eight in a row pass, the ninth goes on to the sleep below, and one slower write sets
            // the count back to 0.
            instant_writes = after - before < period / 4 ? instant_writes + 1 : 0;
            if (instant_writes <= kInstantWritesAllowed) {
                deadline = after; // the device keeps time
                continue;
            }
        }
        // Counted from the last deadline rather than from now, so the time spent in the callback
        // and the write does not add up as drift.
        deadline += period;
        if (deadline < after - period)
            deadline = after; // fell far behind: do not race to catch up
        std::this_thread::sleep_until(deadline);
    }
}

void stop_all_streams()
{
    std::vector<FSOUND_STREAM*> streams;
    {
        std::lock_guard<std::mutex> hold(layer().playing_lock);
        // Copied because closing a stream takes this same lock and erases from this list; holding
        // the lock through the loop would deadlock.
        streams = layer().playing;
    }
    // Nothing plays after the program's end: the streams go with their threads.
    for (FSOUND_STREAM* s : streams)
        FSOUND_Stream_Close(s);
}

} // namespace

float FSOUND_GetVersion() { return kVersion; }

int FSOUND_SetOutput(int output)
{
    if (layer().sink)
        return sound_layer_fail(kSoundBusy);
    layer().output = output;
    // A driver number is an index into one output's list, so it does not carry over to another.
    layer().driver = 0;
    refresh_driver_names();
    return 1;
}

int FSOUND_GetOutput() { return layer().output; }

int FSOUND_GetNumDrivers()
{
    refresh_driver_names();
    return static_cast<int>(layer().driver_names.size());
}

const char* FSOUND_GetDriverName(int id)
{
    const auto& names = layer().driver_names;
    if (id < 0 || id >= static_cast<int>(names.size()))
        return nullptr;
    // The pointer is into the stored list and lasts until FSOUND_SetOutput or FSOUND_GetNumDrivers
    // rebuilds it. Before either has run, the list is empty and the answer is null.
    return names[id].c_str();
}

int FSOUND_SetDriver(int driver)
{
    if (layer().sink)
        return sound_layer_fail(kSoundBusy);
    // Stored unchecked; FSOUND_Init refuses a number outside the driver list.
    layer().driver = driver;
    return 1;
}

int FSOUND_Init(int mixrate, int, unsigned int)
{
    if (layer().sink)
        return sound_layer_fail(kSoundBusy);
    SoundOutput* out = find_sound_output(layer().output);
    if (!out || mixrate <= 0)
        return sound_layer_fail(kSoundInit);
    // Counts the drivers afresh instead of using the stored names, which may be old or never
    // filled.
    const int count = static_cast<int>(out->drivers().size());
    if (layer().driver < 0 || layer().driver >= count)
        return sound_layer_fail(kSoundInit);
    // The error reported if open fails without giving one of its own.
    int error = kSoundInit;
    layer().sink = out->open(layer().driver, mixrate, &error);
    if (!layer().sink)
        return sound_layer_fail(error);
    sound_layer_error = kSoundOk;
    return 1;
}

void FSOUND_Close()
{
    // Must precede the reset: mixing threads and attached streams hold plain pointers to the sink.
    // Streams being played are deleted here too, so their handles are dead afterwards; those not
    // playing are left alone.
    stop_all_streams();
    layer().sink.reset();
}

int FSOUND_GetError() { return sound_layer_error; }

FSOUND_STREAM* FSOUND_Stream_Create(FSOUND_STREAMCALLBACK callback, int length, unsigned int, int samplerate,
                                    void* userdata)
{
    if (!layer().sink) {
        sound_layer_fail(kSoundUninitialized);
        return nullptr;
    }
    // The length is in bytes and must hold whole 4-byte frames: 4096 is accepted, 4098 is not.
    if (!callback || length < 4 || length % 4 != 0 || samplerate <= 0) {
        sound_layer_fail(kSoundInvalidParam);
        return nullptr;
    }
    auto* stream = new FSOUND_STREAM;
    stream->callback = callback;
    stream->userdata = userdata;
    stream->rate = samplerate;
    stream->buffer.assign(static_cast<size_t>(length) / sizeof(std::int16_t), 0);
    return stream;
}

int FSOUND_Stream_SetMidiCallback(FSOUND_STREAM* stream, FSOUND_MIDICALLBACK callback)
{
    if (!stream)
        return sound_layer_fail(kSoundInvalidParam);
    if (stream->mixer.joinable() || stream->caller)
        return sound_layer_fail(kSoundBusy); // set before the stream plays, so no thread reads it meanwhile
    // Null is accepted and turns MIDI delivery off, since midi tests it before calling.
    stream->midi_callback = callback;
    return 1;
}

// Returns the channel number it was given, which is not otherwise used, or -1 on failure.
int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream)
{
    if (!stream || stream->mixer.joinable() || stream->caller) {
        sound_layer_fail(kSoundPlay);
        return -1;
    }
    if (!layer().sink) {
        sound_layer_fail(kSoundUninitialized);
        return -1;
    }
    // Registered once, at the first play to get this far. The sink test above has already built
    // the layer's state, so at exit this handler runs before that state is destroyed.
    static const bool stop_at_exit = std::atexit(stop_all_streams) == 0;
    (void)stop_at_exit;
    // Cleared before the thread starts, or a stream that had been stopped would end at once when
    // played again.
    stream->stop.store(false, std::memory_order_release);
    SoundSink* sink = layer().sink.get();
    // Held until the stream is listed, so two plays at once cannot both find the sink free and
    // attach.
    std::lock_guard<std::mutex> hold(layer().playing_lock);
    if (sink->calls_stream()) {
        for (FSOUND_STREAM* other : layer().playing)
            if (other->caller == sink) {
                sound_layer_fail(kSoundAllocated); // its server calls one stream only
                return -1;
            }
        sink->attach(stream);
        stream->caller = sink;
    } else {
        stream->mixer = std::thread(mix, stream, sink);
    }
    layer().playing.push_back(stream);
    return channel;
}

int FSOUND_Stream_Stop(FSOUND_STREAM* stream)
{
    if (!stream)
        return sound_layer_fail(kSoundInvalidParam);
    // Set before the join below, which would otherwise wait for a loop that never ends.
    stream->stop.store(true, std::memory_order_release);
    if (stream->caller) {
        stream->caller->attach(nullptr);
        stream->caller = nullptr;
    }
    // A callback may stop its own stream; a thread cannot join itself, so the loop is left to end
    // at its next test of stop.
    if (stream->mixer.joinable() && stream->mixer.get_id() != std::this_thread::get_id())
        stream->mixer.join();
    std::lock_guard<std::mutex> hold(layer().playing_lock);
    auto& playing = layer().playing;
    // A stream that is not playing is simply not found, and stopping it still succeeds.
    for (auto it = playing.begin(); it != playing.end(); ++it)
        if (*it == stream) {
            playing.erase(it);
            break;
        }
    return 1;
}

int FSOUND_Stream_Close(FSOUND_STREAM* stream)
{
    if (!stream)
        return sound_layer_fail(kSoundInvalidParam);
    // The thread or sink must let go of the stream before its buffer and callback are freed.
    FSOUND_Stream_Stop(stream);
    delete stream;
    return 1;
}
