// zsyrender: renders a patch offline into a 16-bit stereo WAV file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "host/midi.h"
#include "host/midi_control.h"
#include "host/wav_sink.h"
#include "host/wave_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The WAV size fields are 32 bits wide.
constexpr double kMaxFrames = (4294967295.0 - 36.0) / 4.0;
// Rendered after a tune's last event, for the last note's release.
constexpr double kTailSeconds = 1.0;

// Gives main the exit status 2 for a bad command line; a file that cannot be read or written ends
// with 1 instead.
int refuse(const char* why)
{
    std::fprintf(stderr, "zsyrender: %s\n", why);
    std::fprintf(stderr, "usage: zsyrender [--midi TUNE.mid] [--seed N] PATCH.zsy OUT.wav SECONDS\n"
                         "       (with --midi, SECONDS defaults to the tune's length plus %g s;\n"
                         "        --seed N renders variation N of the noises: the clock the sequencers seed them from\n"
                         "        starts N seconds in, instead of 0)\n",
                 kTailSeconds);
    return 2;
}

// The whole text must be one finite number above zero: "1.5" passes, while "", "1.5s", "inf" and
// "0" are refused. *seconds is overwritten even then, so a caller must not use it after false.
bool parse_seconds(const char* text, double* seconds)
{
    char* end = nullptr;
    *seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*seconds) && *seconds > 0.0;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Draws over the bar before it by starting with a carriage return. total must not be 0; with done
// 30 of 40, 40 * 30 / 40 gives 30 marks, 10 blanks and 75%.
void show_progress(long long done, long long total)
{
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(kWidth * done / total);
    std::fprintf(stderr, "\r[%.*s%*s] %3lld%%", filled, "########################################",
                 kWidth - filled, "", 100 * done / total);
}

// A tune's message: its notes and bends, and its controllers' moves of the bound knobs.
void apply_tune_message(MIDI_VOICE& voice, std::vector<MIDI_CONTROL>& controls, const unsigned char* bytes)
{
    apply_midi_message(*gen, voice, bytes, 3);
    if ((bytes[0] & 0xF0) == 0xB0)
        apply_controller(controls, bytes[1], bytes[2]);
}

// Renders the frames from `position` on, the tune's notes applied at their frames.
void render_tune(const MIDI_TUNE& tune, std::vector<MIDI_CONTROL>& controls, size_t* next, long long position,
                 std::int16_t* buffer, int frames)
{
    // Static, because a note begun in one buffer may end in a later one, so the voice has to
    // outlast the call.
    static MIDI_VOICE voice;
    const auto& events = tune.events;
    // *next stays put until render_in_pieces returns, so both event lambdas count from the same
    // first event. An event at frame 1000 with position 800 falls at frame 200 of this buffer.
    const int count = static_cast<int>(std::min<size_t>(events.size() - *next, INT32_MAX));
    *next += static_cast<size_t>(render_in_pieces(
        frames, count, [&](int i) { return events[*next + static_cast<size_t>(i)].frame - position; },
        [&](int i) { apply_tune_message(voice, controls, events[*next + static_cast<size_t>(i)].bytes); },
        [&](int from, int n) { instrument_callback(nullptr, buffer + 2 * from, 4 * n, nullptr); }));
}

// Variations start the render's clock whole seconds apart: 0 and 1 ms would seed the same sequence.
constexpr unsigned long kLastSeed = 4294966;

// The options before the three arguments; false on one it cannot read.
struct Options {
    const char* tune_path = nullptr;
    unsigned seed = 0;
};

// Takes options in pairs off the front, moving the caller's argc and argv with them: after "--seed
// 3 a.zsy b.wav 10" argc goes from 6 to 4 and argv[1] is the patch. An option given twice keeps
// its last value.
bool parse_options(int& argc, char**& argv, Options* options)
{
    while (argc > 2 && std::strncmp(argv[1], "--", 2) == 0) {
        const std::string option = argv[1];
        if (option == "--midi") {
            options->tune_path = argv[2];
        } else if (option == "--seed") {
            char* end = nullptr;
            const unsigned long seed = std::strtoul(argv[2], &end, 10);
            // strtoul wraps a negative number into a large one rather than failing, hence the look
            // at the first character.
            if (end == argv[2] || *end != '\0' || argv[2][0] == '-' || seed > kLastSeed)
                return false;
            options->seed = static_cast<unsigned>(seed);
        } else {
            return false;
        }
        argc -= 2;
        argv += 2;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, &options))
        return refuse("--midi takes a MIDI file, --seed a whole number from 0 to 4294966");
    const char* tune_path = options.tune_path;
    const bool with_tune = tune_path != nullptr;
    // At most 4294966, so that seed * 1000 below still fits 32 unsigned bits.
    const unsigned seed = options.seed;
    if (argc != 4 && !(with_tune && argc == 3))
        return refuse("expected three arguments");
    MIDI_TUNE tune;
    std::string error;
    if (tune_path && !read_midi_file(tune_path, &tune, &error)) {
        std::fprintf(stderr, "zsyrender: %s: %s\n", tune_path, error.c_str());
        return 1;
    }
    // Stands only when SECONDS is left out, which the argument count allows with a tune alone.
    double seconds = static_cast<double>(tune.end_frame) / Frequency + kTailSeconds;
    if (argc == 4 && !parse_seconds(argv[3], &seconds))
        return refuse("SECONDS must be a positive number");
    // Kept as a double until it has passed the limit, as a huge SECONDS would not fit the integer
    // it becomes later.
    const double wanted = std::floor(seconds * Frequency);
    if (wanted > kMaxFrames)
        return refuse("SECONDS is too long for a WAV file");
    // Tried before the sink is made, so a mistyped patch path ends the run before OUT.wav is
    // opened.
    std::FILE* probe = std::fopen(argv[1], "r");
    if (!probe) {
        std::fprintf(stderr, "zsyrender: cannot read patch file %s\n", argv[1]);
        return 1;
    }
    std::fclose(probe);

    WavFileSink sink(argv[2], Frequency);
    if (!sink.ok()) {
        std::fprintf(stderr, "zsyrender: cannot write %s\n", argv[2]);
        return 1;
    }

    fill_NOTE2FREQ();
    // Sequencers seed the noises from the render's own clock: the same patch always renders the same file.
    RENDER_CLOCK clock(seed * 1000);
    // The patch goes on using this clock, so clock has to outlive gen. gen must be set before the
    // loop, which reaches it through apply_tune_message.
    gen = new GENERATOR(argv[1], clock);
    publish_patch(gen);
    std::vector<std::string> messages;
    std::vector<MIDI_CONTROL> controls;
    if (with_tune)
        controls = load_controls(*gen, argv[1], &messages);
    for (const std::string& m : messages)
        std::fprintf(stderr, "zsyrender: %s\n", m.c_str());

    const long long total = static_cast<long long>(wanted);
    // BufferSize counts bytes: two per sample, four per stereo frame.
    std::vector<std::int16_t> buffer(static_cast<size_t>(BufferSize) / 2);
    size_t next_event = 0;
    const auto start = Clock::now();
    double last_shown = 0.0;
    bool showing = false;
    for (long long done = 0; done < total;) {
        const long long frames = std::min<long long>(BufferSize / 4, total - done);
        render_tune(tune, controls, &next_event, done, buffer.data(), static_cast<int>(frames));
        sink.write(buffer.data(), static_cast<int>(frames));
        // Moved on only after the buffer is rendered, and by frames rather than elapsed time, so a
        // slow machine gives the same seeds.
        clock.advance(frames);
        done += frames;
        const double elapsed = seconds_since(start);
        // A render done within a second shows no bar; a longer one redraws it at most ten times a
        // second.
        if (elapsed > 1.0 && elapsed - last_shown > 0.1) {
            show_progress(done, total);
            last_shown = elapsed;
            showing = true;
        }
    }
    const double elapsed = seconds_since(start);
    if (showing) {
        show_progress(total, total);
        std::fprintf(stderr, "\n");
    }
    if (!sink.close()) {
        std::fprintf(stderr, "zsyrender: writing %s failed\n", argv[2]);
        return 1;
    }
    const double rendered = static_cast<double>(total) / Frequency;
    std::printf("Rendered %.3f s in %.3f s: %.1f times real time\n", rendered, elapsed,
                elapsed > 0.0 ? rendered / elapsed : 0.0);
    // The patch is withdrawn before it is deleted, so that it is no longer the published one when
    // its memory goes.
    publish_patch(nullptr);
    delete gen;
    return 0;
}
