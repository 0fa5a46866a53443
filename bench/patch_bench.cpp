// Playing the benchmark patches of bench/patches/, and loading generated patches: one of
// 2,000 modules and 2,000 links, one of 24 samplers. Run from the repository root: build/bench/zsy_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "quietly.h"

namespace {

constexpr int kFramesPerIteration = 4410; // a tenth of a second

// Loads with the reader's messages sent nowhere.
void load_quietly(GENERATOR& patch, const char* path)
{
    quietly([&] { patch.load_ZSY(path); });
}

void render_patch(benchmark::State& state, const char* path)
{
    fill_NOTE2FREQ();
    GENERATOR patch;
    load_quietly(patch, path);
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerIteration; i++)
            patch.evolue();
        benchmark::DoNotOptimize(patch.value);
    }
    // Seconds of sound per second of work: the real-time factor.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFramesPerIteration / 44100.0,
                           benchmark::Counter::kIsRate);
}

// 1,000 oscillators and 1,000 filters; each filter line links an input and a modulation.
std::string generated_patch()
{
    const std::string path = "/tmp/zsy_bench_2000.zsy";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "BEGIN_OBJECTS_DECLARE\n");
    for (int i = 0; i < 1000; i++)
        std::fprintf(f, "VCO_%d;TYPE=1;FREQ=%d.000000;AMOUNT=0.50;PHASE=0.000000;\n", i, 100 + i);
    for (int i = 0; i < 1000; i++)
        std::fprintf(f, "PCF_%d;HICUT=%d;Q=1.000000;GAIN=0.000000;TYPE=1;BYPASS=0;\n", i, 500 + i);
    std::fprintf(f, "END_OBJECTS_DECLARE\nBEGIN_LINKS_DECLARE\n");
    for (int i = 0; i < 1000; i++)
        std::fprintf(f, "PCF_%d;IN=VCO_%d;MOD_FREQ=VCO_%d;\n", i, i, 999 - i);
    std::fprintf(f, "END_LINKS_DECLARE\n");
    std::fclose(f);
    return path;
}

void BM_LoadGeneratedPatch(benchmark::State& state)
{
    fill_NOTE2FREQ();
    const std::string path = generated_patch();
    GENERATOR patch;
    for (auto _ : state)
        load_quietly(patch, path.c_str());
    state.counters["links"] = static_cast<double>(patch.filters.size() * 2);
    std::remove(path.c_str());
}

// 24 samplers over the project's three sounds: each loads Sounds/phaser.wav, then its own file.
void BM_LoadSamplerPatch(benchmark::State& state)
{
    const std::string path = "/tmp/zsy_bench_samplers.zsy";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "BEGIN_OBJECTS_DECLARE\n");
    const char* const sounds[] = {"drum", "pluck", "phaser"};
    for (int i = 0; i < 24; i++)
        std::fprintf(f, "SAMPLER_%d;FILE=Sounds/%s.wav;\n", i, sounds[i % 3]);
    std::fprintf(f, "END_OBJECTS_DECLARE\nBEGIN_LINKS_DECLARE\nEND_LINKS_DECLARE\n");
    std::fclose(f);
    for (auto _ : state) {
        GENERATOR patch;
        load_quietly(patch, path.c_str());
    }
    std::remove(path.c_str());
}

} // namespace

BENCHMARK_CAPTURE(render_patch, sines64, "bench/patches/sines64.zsy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_patch, voices16, "bench/patches/voices16.zsy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_patch, noises24, "bench/patches/noises24.zsy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_patch, fm8, "bench/patches/fm8.zsy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_patch, ZZZ, "ZSY/ZZZ.zsy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGeneratedPatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSamplerPatch)->Unit(benchmark::kMillisecond);
