#include "host/fsound.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include "host/sound_output.h"
#include "host/wav_file.h"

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
        callback(this, frames, frame_count * 4, userdata);
    }
    int max_frames() const override { return static_cast<int>(buffer.size() / 2); }
    void midi(const unsigned char* bytes, std::size_t size) override
    {
        if (midi_callback)
            midi_callback(this, bytes, static_cast<int>(size), userdata);
    }
};

struct FSOUND_SAMPLE {
    unsigned int mode = 0;
    int rate = 0;
    int length = 0; // frames
    std::vector<unsigned char> bytes;
};

namespace {

constexpr float kVersion = 3.74f;
// Above every ordinary thread, below the kernel's interrupt threads (50).
constexpr int kMixPriority = 10;

struct LayerState {
    int output = kOutputNoSound;
    int driver = 0;
    std::vector<std::string> driver_names;
    std::unique_ptr<SoundSink> sink;
    int error = kSoundOk;
    std::vector<FSOUND_STREAM*> playing;
    std::mutex playing_lock;
    std::map<int, std::unique_ptr<FSOUND_SAMPLE>> sample_slots;
    std::mutex samples_lock;
};

LayerState& layer()
{
    static LayerState state;
    return state;
}

int fail(int code)
{
    layer().error = code;
    return 0;
}

void refresh_driver_names()
{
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
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / stream->rate));
    auto deadline = Clock::now();
    int instant_writes = 0;
    while (!stream->stop.load(std::memory_order_acquire)) {
        stream->callback(stream, stream->buffer.data(), bytes, stream->userdata);
        const auto before = Clock::now();
        const bool written = sink->write(stream->buffer.data(), frames);
        const auto after = Clock::now();
        if (written && !sink->needs_clock()) {
            instant_writes = after - before < period / 4 ? instant_writes + 1 : 0;
            if (instant_writes <= kInstantWritesAllowed) {
                deadline = after; // the device keeps time
                continue;
            }
        }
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
        return fail(kSoundBusy);
    layer().output = output;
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
    return names[id].c_str();
}

int FSOUND_SetDriver(int driver)
{
    if (layer().sink)
        return fail(kSoundBusy);
    layer().driver = driver;
    return 1;
}

int FSOUND_Init(int mixrate, int, unsigned int)
{
    if (layer().sink)
        return fail(kSoundBusy);
    SoundOutput* out = find_sound_output(layer().output);
    if (!out || mixrate <= 0)
        return fail(kSoundInit);
    const int count = static_cast<int>(out->drivers().size());
    if (layer().driver < 0 || layer().driver >= count)
        return fail(kSoundInit);
    int error = kSoundInit;
    layer().sink = out->open(layer().driver, mixrate, &error);
    if (!layer().sink)
        return fail(error);
    layer().error = kSoundOk;
    return 1;
}

void FSOUND_Close()
{
    stop_all_streams();
    layer().sink.reset();
}

int FSOUND_GetError() { return layer().error; }

FSOUND_STREAM* FSOUND_Stream_Create(FSOUND_STREAMCALLBACK callback, int length, unsigned int, int samplerate,
                                    void* userdata)
{
    if (!layer().sink) {
        fail(kSoundUninitialized);
        return nullptr;
    }
    if (!callback || length < 4 || length % 4 != 0 || samplerate <= 0) {
        fail(kSoundInvalidParam);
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
        return fail(kSoundInvalidParam);
    if (stream->mixer.joinable() || stream->caller)
        return fail(kSoundBusy); // set before the stream plays, so no thread reads it meanwhile
    stream->midi_callback = callback;
    return 1;
}

int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream)
{
    if (!stream || stream->mixer.joinable() || stream->caller) {
        fail(kSoundPlay);
        return -1;
    }
    if (!layer().sink) {
        fail(kSoundUninitialized);
        return -1;
    }
    static const bool stop_at_exit = std::atexit(stop_all_streams) == 0;
    (void)stop_at_exit;
    stream->stop.store(false, std::memory_order_release);
    SoundSink* sink = layer().sink.get();
    std::lock_guard<std::mutex> hold(layer().playing_lock);
    if (sink->calls_stream()) {
        for (FSOUND_STREAM* other : layer().playing)
            if (other->caller == sink) {
                fail(kSoundAllocated); // its server calls one stream only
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
        return fail(kSoundInvalidParam);
    stream->stop.store(true, std::memory_order_release);
    if (stream->caller) {
        stream->caller->attach(nullptr);
        stream->caller = nullptr;
    }
    if (stream->mixer.joinable() && stream->mixer.get_id() != std::this_thread::get_id())
        stream->mixer.join();
    std::lock_guard<std::mutex> hold(layer().playing_lock);
    auto& playing = layer().playing;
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
        return fail(kSoundInvalidParam);
    FSOUND_Stream_Stop(stream);
    delete stream;
    return 1;
}

namespace {

int free_slot(const std::map<int, std::unique_ptr<FSOUND_SAMPLE>>& slots)
{
    int index = 0;
    while (slots.count(index))
        index++;
    return index;
}

int sample_error(WavStatus status)
{
    switch (status) {
    case WavStatus::unreadable:
        return kSoundFileNotFound;
    case WavStatus::not_wav:
        return kSoundFileFormat;
    default:
        return kSoundFileBad;
    }
}

} // namespace

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name_or_data, unsigned int mode, int, int length)
{
    const bool from_memory = mode & kSampleLoadMemory;
    if (!name_or_data || index < FSOUND_FREE || (from_memory && length < 0)) {
        fail(kSoundInvalidParam);
        return nullptr;
    }
    WavSound sound;
    const WavStatus status =
        from_memory ? read_wav(reinterpret_cast<const unsigned char*>(name_or_data), static_cast<size_t>(length), sound)
                    : read_wav(name_or_data, sound);
    if (status != WavStatus::ok) {
        fail(sample_error(status));
        return nullptr;
    }
    auto sample = std::make_unique<FSOUND_SAMPLE>();
    sample->mode = (sound.bits == 16 ? kSample16Bits : 0u) | (sound.channels == 2 ? kSampleStereo : 0u);
    sample->rate = sound.rate;
    sample->length = static_cast<int>(sound.data.size() / static_cast<size_t>(sound.channels * sound.bits / 8));
    sample->bytes = std::move(sound.data);
    std::lock_guard<std::mutex> hold(layer().samples_lock);
    auto& slots = layer().sample_slots;
    // Loading into a taken slot replaces, and frees, the sample that was there.
    auto& slot = slots[index == FSOUND_FREE ? free_slot(slots) : index];
    slot = std::move(sample);
    return slot.get();
}

int FSOUND_Sample_Free(FSOUND_SAMPLE* sample)
{
    std::lock_guard<std::mutex> hold(layer().samples_lock);
    auto& slots = layer().sample_slots;
    for (auto it = slots.begin(); it != slots.end(); ++it)
        if (it->second.get() == sample) {
            slots.erase(it);
            return 1;
        }
    return fail(kSoundInvalidParam);
}

int FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample) { return sample ? sample->length : fail(kSoundInvalidParam); }

unsigned int FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample)
{
    return sample ? sample->mode : static_cast<unsigned int>(fail(kSoundInvalidParam));
}

int FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* rate, int* volume, int* pan, int* priority)
{
    if (!sample)
        return fail(kSoundInvalidParam);
    if (rate)
        *rate = sample->rate;
    if (volume)
        *volume = 255;
    if (pan)
        *pan = 128;
    if (priority)
        *priority = 255;
    return 1;
}

int FSOUND_Sample_Lock(FSOUND_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned int* len1,
                       unsigned int* len2)
{
    if (!sample || !ptr1 || !ptr2 || !len1 || !len2 || offset < 0 || length < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(length) > sample->bytes.size())
        return fail(kSoundInvalidParam);
    *ptr1 = sample->bytes.data() + offset;
    *len1 = static_cast<unsigned int>(length);
    *ptr2 = nullptr;
    *len2 = 0;
    return 1;
}

int FSOUND_Sample_Unlock(FSOUND_SAMPLE* sample, void*, void*, unsigned int, unsigned int)
{
    return sample ? 1 : fail(kSoundInvalidParam);
}
