// Cost of one evolue() per module kind, with inputs held constant.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/mixer_values.h"
#include "engine/pcf.h"
#include "engine/vca.h"
#include "engine/vco.h"

namespace {

void BM_VcoWaveform(benchmark::State& state)
{
    VCO vco(0.9f, 440.0f, static_cast<type_generateur>(state.range(0)));
    for (auto _ : state) {
        vco.evolue();
        benchmark::DoNotOptimize(vco.value);
    }
}
BENCHMARK(BM_VcoWaveform)->DenseRange(WAVE_NONE, WAVE_ZEB_NOISE);

void BM_VcaEnvelope(benchmark::State& state)
{
    OUTPUT input;
    input.value = 0.5f;
    OUTPUT_GATE gate(1);
    VCA vca;
    vca.INPUT::source = &input.value;
    vca.INPUT_GATE::source = &gate.gate;
    int sample = 0;
    for (auto _ : state) {
        // Open and close the gate so the attack, the sustain and the release all run.
        gate.gate = (++sample & 0x1ffff) < 0x10000;
        vca.evolue();
        benchmark::DoNotOptimize(vca.value);
    }
}
BENCHMARK(BM_VcaEnvelope);

// Range 0: fixed cutoff; range 1: a cutoff that moves every sample, so every sample recomputes.
void BM_PcfLowpass(benchmark::State& state)
{
    OUTPUT input, cutoff_mod;
    PCF pcf;
    pcf.INPUT::source = &input.value;
    pcf.bypass = 0;
    pcf.type = FILTER_LOWPASS;
    pcf.hicut = 1000;
    if (state.range(0))
        bind_input(pcf.mod_freq, &cutoff_mod);
    int sample = 0;
    for (auto _ : state) {
        ++sample;
        input.value = (sample & 63) * 0.01f - 0.3f;
        cutoff_mod.value = (sample & 255) * 0.001f;
        pcf.evolue();
        benchmark::DoNotOptimize(pcf.value);
    }
}
BENCHMARK(BM_PcfLowpass)->Arg(0)->Arg(1);

// The render plan's block of a low-pass whose cut-off a slow sine sweeps, as in the default patch.
void BM_PcfSweptBlock(benchmark::State& state)
{
    PCF pcf;
    pcf.bypass = 0;
    pcf.type = FILTER_LOWPASS;
    pcf.hicut = 500;
    pcf.q = 4.0f;
    // A quarter of the sweep, block after block.
    constexpr int kBlocks = 2756;
    std::vector<float> mod(kBlocks * kBlockFrames);
    for (size_t t = 0; t < mod.size(); t++)
        mod[t] = 0.6f * static_cast<float>(std::sin(6.283185307179586 * 0.25 * static_cast<double>(t) / 44100.0));
    float input[kBlockFrames], out[kBlockFrames];
    for (int t = 0; t < kBlockFrames; t++)
        input[t] = static_cast<float>((t * 37) % 64 + 1) * 0.01f - 0.3f;
    int block = 0;
    for (auto _ : state) {
        pcf.modulated_block(input, nullptr, &mod[block * kBlockFrames], out, kBlockFrames);
        benchmark::DoNotOptimize(out);
        block = (block + 1) % kBlocks;
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(BM_PcfSweptBlock);

void BM_Mixer24(benchmark::State& state)
{
    OUTPUT sources[kMixerChannels];
    MIXER mixer;
    for (int i = 0; i < kMixerChannels; i++) {
        sources[i].value = 0.01f * i;
        mixer.ajoute_en_entree(&sources[i], -1);
    }
    for (auto _ : state) {
        mixer.evolue();
        benchmark::DoNotOptimize(mixer.value);
    }
}
BENCHMARK(BM_Mixer24);

void BM_BasicOperation(benchmark::State& state)
{
    OUTPUT a, b;
    a.value = 5.0f;
    b.value = 3.0f;
    BASIC_OPERATION op;
    op.type = static_cast<int>(state.range(0));
    bind_input(op.in2, &a);
    bind_input(op.in1, &b);
    for (auto _ : state) {
        op.evolue();
        benchmark::DoNotOptimize(op.value);
    }
}
BENCHMARK(BM_BasicOperation)->Arg(1)->Arg(5)->Arg(17);

} // namespace
