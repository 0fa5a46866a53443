/*
 * Brings the player up in one pass: note table, patch, live controls, sound output, remote
 * control, and last the stream whose callback renders. The patch is left in gen, and the caller
 * hands it to the callback afterwards, as zsyedit does with publish_patch(gen).
 */
#include "host/wave_viewer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/plan/render_plan.h"
#include "host/midi.h"
#include "host/midi_control.h"
#include "host/scope.h"
#include "host/sound_setup.h"
#include "patchfile/patch_messages.h"
#include "remote/front_panel.h"
#include "remote/remote_server.h"

float ZOOM_FACTOR = 8.0f;

namespace {

constexpr unsigned kStreamMode = 0x1000150; // 16-bit signed stereo

FSOUND_STREAM* stream = nullptr;

// Notes from the output's MIDI input, on the thread that renders, between two renders.
void midi_callback(FSOUND_STREAM*, const unsigned char* bytes, int size, void*)
{
    // Messages that arrive while the flag is 0 are dropped, not queued. The acquire load keeps the
    // use of main_gen from moving ahead of the check.
    if (CALLBACK_READY.load(std::memory_order_acquire) != 0 && size > 0)
        apply_live_input(*main_gen, bytes, static_cast<size_t>(size));
}

} // namespace

int init_Z_MODULAR(int argc, char** argv)
{
    DISPLAY_OSCILLO = 0;
    ZOOM_FACTOR = 8.0f;
    callback_trace = [](float v, int length) {
        // Keeps the trace's column from one buffer to the next.
        static OSCILLOSCOPE oscilloscope;
        oscilloscope.step(v, length);
    };
    reset_front_panel();

    std::printf("Generating Note Tabs\n");
    fill_NOTE2FREQ();

    const char* path = argc > 1 ? argv[1] : "ZSY/ZZZ.zsy";
    if (argc > 1)
        std::printf("Loading [%s]\n", path);
    gen = new GENERATOR(path);
    std::vector<std::string> messages;
    publish_live_controls(load_controls(*gen, path, &messages));
    // The text goes through "%s" so that a percent sign in a path or message is not read as a
    // format.
    for (const std::string& m : messages)
        patch_message("%s", m.c_str());

    init_sound();
    open_remote_control();
    Stream_Create();
    return 1;
}

int Stream_Create()
{
    stream = FSOUND_Stream_Create(instrument_callback, BufferSize, kStreamMode, Frequency, nullptr);
    // Attached before playback starts, so the stream never plays without its MIDI input handler.
    if (stream)
        FSOUND_Stream_SetMidiCallback(stream, midi_callback);
    // A null stream is caught first and never played; -1 is FSOUND_Stream_Play's failure value.
    // Both end the program through zsy_exit, so the player is counted only for a stream that
    // started.
    if (!stream || FSOUND_Stream_Play(0, stream) == -1) {
        std::printf("Error!\n");
        std::printf("%s\n", FMOD_ErrorString(FSOUND_GetError()));
        zsy_exit(1);
    }
    // The stream plays until the program ends.
    playing_plan.add_player();
    return 1;
}
