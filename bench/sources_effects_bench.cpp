// Cost of one evolue() for the pitch sources, the sample player and the two effects.
#include <benchmark/benchmark.h>

#include "engine/formant.h"
#include "engine/note_table.h"
#include "engine/sampler.h"
#include "engine/sequencer.h"

namespace {

void BM_Sequencer(benchmark::State& state)
{
    fill_NOTE2FREQ();
    SEQUENCER seq;
    // A step boundary every ten samples keeps the trigger and release branches busy.
    for (float& d : seq.partition.divider)
        d = 4410.0f;
    seq.divider = 4410.0f;
    for (auto _ : state) {
        seq.evolue();
        benchmark::DoNotOptimize(seq.value);
    }
}
BENCHMARK(BM_Sequencer);

void BM_Keyboard(benchmark::State& state)
{
    fill_NOTE2FREQ();
    KEYBOARD kb;
    for (auto _ : state) {
        kb.evolue();
        benchmark::DoNotOptimize(kb.value);
    }
}
BENCHMARK(BM_Keyboard);

// Range: play mode. The default sample, an open gate and a 523 Hz pitch.
void BM_Sampler(benchmark::State& state)
{
    static SAMPLER sampler; // loaded once: loading prints a line
    sampler.position = 0.0f;
    OUTPUT_GATE gate(1);
    OUTPUT pitch;
    pitch.value = 523.25f;
    sampler.INPUT_GATE::source = &gate.gate;
    sampler.INPUT::source = &pitch.value;
    sampler.play_mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        gate.gate = 1; // a one-shot closes it at the end; reopen so every sample plays
        sampler.evolue();
        benchmark::DoNotOptimize(sampler.value);
    }
}
BENCHMARK(BM_Sampler)->DenseRange(0, 3);

void BM_FormantFilter(benchmark::State& state)
{
    OUTPUT input;
    FORMANT_PCF f;
    f.INPUT::source = &input.value;
    f.vowel = 2.0f;
    int sample = 0;
    for (auto _ : state) {
        input.value = ((++sample & 63) - 32) * 0.01f + 0.001f;
        f.evolue();
        benchmark::DoNotOptimize(f.value);
    }
}
BENCHMARK(BM_FormantFilter);

void BM_Phaser(benchmark::State& state)
{
    OUTPUT input;
    PHASER p;
    p.INPUT::source = &input.value;
    int sample = 0;
    for (auto _ : state) {
        input.value = ((++sample & 63) - 32) * 0.01f;
        p.evolue();
        benchmark::DoNotOptimize(p.value);
    }
}
BENCHMARK(BM_Phaser);

} // namespace
