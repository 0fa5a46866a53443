// zsyrender: renders a patch offline into a 16-bit stereo WAV file.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "host/wav_sink.h"
#include "host/wave_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The WAV size fields are 32 bits wide.
constexpr double kMaxFrames = (4294967295.0 - 36.0) / 4.0;

int refuse(const char* why)
{
    std::fprintf(stderr, "zsyrender: %s\n", why);
    std::fprintf(stderr, "usage: zsyrender PATCH.zsy OUT.wav SECONDS\n");
    return 2;
}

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

void show_progress(long long done, long long total)
{
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(kWidth * done / total);
    std::fprintf(stderr, "\r[%.*s%*s] %3lld%%", filled, "########################################",
                 kWidth - filled, "", 100 * done / total);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return refuse("expected three arguments");
    double seconds = 0.0;
    if (!parse_seconds(argv[3], &seconds))
        return refuse("SECONDS must be a positive number");
    const double wanted = std::floor(seconds * Frequency);
    if (wanted > kMaxFrames)
        return refuse("SECONDS is too long for a WAV file");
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
    gen = new GENERATOR(argv[1]);
    publish_patch(gen);

    const long long total = static_cast<long long>(wanted);
    std::vector<std::int16_t> buffer(static_cast<size_t>(BufferSize) / 2);
    const auto start = Clock::now();
    double last_shown = 0.0;
    bool showing = false;
    for (long long done = 0; done < total;) {
        const long long frames = std::min<long long>(BufferSize / 4, total - done);
        instrument_callback(nullptr, buffer.data(), static_cast<int>(frames * 4), nullptr);
        sink.write(buffer.data(), static_cast<int>(frames));
        done += frames;
        const double elapsed = seconds_since(start);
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
    publish_patch(nullptr);
    delete gen;
    return 0;
}
