// What a change of a playing patch of 100 modules costs: on the audio thread, applying it and
// the blocks stepped frame by frame until the new plan is in; off it, building that plan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/patch_change.h"
#include "engine/pcf.h"
#include "engine/plan/render_plan.h"
#include "engine/vco.h"

namespace {

// 48 oscillators each through a filter, two mixers of 24 channels, a mixer of both and an output.
const char* hundred_modules()
{
    static const std::string path = [] {
        const std::string p = "/tmp/zsy_bench_edit_100.zsy";
        std::FILE* f = std::fopen(p.c_str(), "w");
        std::fprintf(f, "BEGIN_OBJECTS_DECLARE\n");
        for (int i = 0; i < 48; i++)
            std::fprintf(f, "VCO_%d;TYPE=%d;FREQ=%d.000000;AMOUNT=0.50;PHASE=0.000000;\n", i, 1 + i % 4, 100 + 7 * i);
        for (int i = 0; i < 48; i++)
            std::fprintf(f, "PCF_%d;HICUT=%d;Q=1.000000;GAIN=0.000000;TYPE=1;BYPASS=0;\n", i, 500 + 20 * i);
        std::fprintf(f, "MIXER_A;V_00=1.000;\nMIXER_B;V_00=1.000;\nMIXER_ALL;V_00=1.000;\nSOUND_OUTPUT_1;;\n"
                       "END_OBJECTS_DECLARE\nBEGIN_LINKS_DECLARE\n");
        for (int i = 0; i < 48; i++)
            std::fprintf(f, "PCF_%d;IN=VCO_%d;\nMIXER_%c;ADD_CHANELL=PCF_%d;\n", i, i, i < 24 ? 'A' : 'B', i);
        std::fprintf(f, "MIXER_ALL;ADD_CHANELL=MIXER_A;ADD_CHANELL=MIXER_B;\nSOUND_OUTPUT_1;IN=MIXER_ALL;\n");
        std::fprintf(f, "END_LINKS_DECLARE\n");
        std::fclose(f);
        return p;
    }();
    return path.c_str();
}

// A filter fed by another oscillator, and back.
struct Rewired {
    Rewired() : patch(hundred_modules())
    {
        change.write(patch.get_PCF_by_name("PCF_0")->INPUT::source,
                     static_cast<const float*>(&patch.get_VCO_by_name("VCO_1")->value));
    }
    GENERATOR patch;
    PATCH_CHANGE change;
};

void BM_PlannedBlock(benchmark::State& state)
{
    fill_NOTE2FREQ();
    Rewired r;
    RENDER_PLAN plan(r.patch);
    float block[kBlockFrames];
    for (auto _ : state) {
        plan.render(block, kBlockFrames);
        benchmark::DoNotOptimize(block[0]);
    }
}

// The audio thread's work for a change: the change applied, then a block stepped frame by frame.
void BM_ChangedBlock(benchmark::State& state)
{
    fill_NOTE2FREQ();
    Rewired r;
    RENDER_PLAN plan(r.patch);
    plan.step_by_frame();
    float block[kBlockFrames];
    for (auto _ : state) {
        r.change.apply();
        plan.render(block, kBlockFrames);
        benchmark::DoNotOptimize(block[0]);
    }
}

// Off the audio thread: the new wiring's plan.
void BM_BuildPlan(benchmark::State& state)
{
    fill_NOTE2FREQ();
    Rewired r;
    for (auto _ : state) {
        RENDER_PLAN plan(r.patch);
        benchmark::DoNotOptimize(&plan);
    }
}

} // namespace

BENCHMARK(BM_PlannedBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangedBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPlan)->Unit(benchmark::kMicrosecond);
