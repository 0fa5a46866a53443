#include "host/wave_viewer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/fatal.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/numeric.h"
#include "engine/render_plan.h"
#include "host/midi.h"
#include "host/scope.h"
#include "host/sound_setup.h"
#include "remote/front_panel.h"
#include "remote/remote_server.h"

int Frequency = 44100;
int BufferSize = 12288;
GENERATOR* main_gen = nullptr;
std::atomic<int> CALLBACK_READY{0};
int DISPLAY_OSCILLO = 0;
float ZOOM_FACTOR = 8.0f;

namespace {

constexpr unsigned kStreamMode = 0x1000150; // 16-bit signed stereo
constexpr double kFullScale = 32767.0;

FSOUND_STREAM* stream = nullptr;

// Notes from the output's MIDI input, on the thread that renders, between two renders.
void midi_callback(FSOUND_STREAM*, const unsigned char* bytes, int size, void*)
{
    static MIDI_VOICE voice;
    if (CALLBACK_READY.load(std::memory_order_acquire) != 0 && size > 0)
        apply_midi_message(*main_gen, voice, bytes, static_cast<size_t>(size));
}

} // namespace

int init_Z_MODULAR(int argc, char** argv)
{
    DISPLAY_OSCILLO = 0;
    ZOOM_FACTOR = 8.0f;
    reset_front_panel();

    std::printf("Generating Note Tabs\n");
    fill_NOTE2FREQ();

    if (argc > 1) {
        std::printf("Loading [%s]\n", argv[1]);
        gen = new GENERATOR(argv[1]);
    } else {
        gen = new GENERATOR("ZSY/ZZZ.zsy");
    }

    init_sound();
    open_remote_control();
    Stream_Create();
    return 1;
}

int Stream_Create()
{
    stream = FSOUND_Stream_Create(instrument_callback, BufferSize, kStreamMode, Frequency, nullptr);
    if (stream)
        FSOUND_Stream_SetMidiCallback(stream, midi_callback);
    if (!stream || FSOUND_Stream_Play(0, stream) == -1) {
        std::printf("Error!\n");
        std::printf("%s\n", FMOD_ErrorString(FSOUND_GetError()));
        zsy_exit(1);
    }
    return 1;
}

void publish_patch(GENERATOR* patch)
{
    main_gen = patch;
    playing_plan.publish(patch);
    CALLBACK_READY.store(1, std::memory_order_release);
}

int instrument_callback(FSOUND_STREAM*, void* buffer, int length, void*)
{
    if (CALLBACK_READY.load(std::memory_order_acquire) == 0)
        return 1;
    auto* samples = static_cast<std::int16_t*>(buffer);
    const int frames = length / 4;
    // Keeps the trace's column from one buffer to the next.
    static OSCILLOSCOPE oscilloscope;
    RENDER_PLAN* plan = playing_plan.enter();
    // While a patch is being reloaded there is no plan: silence.
    if (!plan)
        std::fill(samples, samples + 2 * frames, std::int16_t{0});
    float block[kBlockFrames];
    // The trace draws from the shared random sequence after each frame, between the noises' draws.
    const int block_frames = DISPLAY_OSCILLO == 1 ? 1 : kBlockFrames;
    for (int start = 0; plan && start < frames; start += block_frames) {
        const int count = frames - start < block_frames ? frames - start : block_frames;
        plan->render(block, count);
        for (int i = 0; i < count; i++) {
            const float v = block[i];
            // Truncated, not clipped: values beyond [-1, 1] wrap in the 16-bit store.
            const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(trunc_i32(static_cast<double>(v) * kFullScale)));
            samples[2 * (start + i)] = s;
            samples[2 * (start + i) + 1] = s;
            if (DISPLAY_OSCILLO == 1)
                oscilloscope.step(v, length);
        }
    }
    playing_plan.leave();
    return 1;
}
