// The render plan against the per-sample engine on 100 random patches of every module kind
// (the tests' random patch maker, seeds 1 to 100): each patch's speed-up is the thread CPU
// time of stepping its modules frame by frame over the time of its plan for the same frames,
// the best of three runs of each, the two alternating. Reports the smallest, median and largest speed-up, and
// (RandomPatch/N) the speed-up of each of the patches of seeds 1 to 16 alone. RandomPatchSteps
// and RandomPatchPlans step the 100 patches, or render their plans, a block each, for profiles.
// Run from the repository root: build/bench/zsy_bench --benchmark_filter=RandomPatch
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "engine/note_table.h"
#include "engine/plan/render_plan.h"
#include "quietly.h"
#include "random_patch.h"

namespace {

constexpr int kPatches = 100;
constexpr int kFramesPerRun = 11025; // a quarter of a second
constexpr int kRuns = 3;

double thread_seconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The CPU time of one run of `render`, over kFramesPerRun frames.
template <class RENDER>
double run_time(RENDER render)
{
    const double start = thread_seconds();
    render();
    return thread_seconds() - start;
}

// The two engines' runs alternate, so that the machine's speed drifting between them weighs on
// both alike; each side's shortest run counts.
double speed_up(const std::function<void(GENERATOR&)>& make)
{
    GENERATOR reference;
    GENERATOR planned;
    quietly([&] {
        make(reference);
        make(planned);
    });
    RENDER_PLAN plan(planned);
    std::vector<float> out(kBlockFrames);
    const auto step = [&] {
        for (int i = 0; i < kFramesPerRun; i++)
            reference.evolue();
        benchmark::DoNotOptimize(reference.value);
    };
    const auto render = [&] {
        for (int done = 0; done < kFramesPerRun; done += kBlockFrames)
            plan.render(out.data(), std::min(kBlockFrames, kFramesPerRun - done));
        benchmark::DoNotOptimize(out.data());
    };
    double stepped = 1e30;
    double rendered = 1e30;
    for (int run = 0; run < kRuns; run++) {
        stepped = std::min(stepped, run_time(step));
        rendered = std::min(rendered, run_time(render));
    }
    return stepped / rendered;
}

double speed_up(unsigned seed)
{
    return speed_up([seed](GENERATOR& patch) { make_random_patch(patch, seed); });
}

// The smallest, median and largest of the speed-ups.
void count_speed_ups(benchmark::State& state, std::vector<double> ups)
{
    std::sort(ups.begin(), ups.end());
    const size_t n = ups.size();
    state.counters["min_speed_up"] = ups.front();
    state.counters["median_speed_up"] = (ups[(n - 1) / 2] + ups[n / 2]) / 2;
    state.counters["max_speed_up"] = ups.back();
}

void BM_RandomPatches(benchmark::State& state)
{
    fill_NOTE2FREQ();
    std::vector<double> ups;
    for (auto _ : state) {
        ups.clear();
        for (unsigned seed = 1; seed <= kPatches; seed++)
            ups.push_back(speed_up(seed));
    }
    count_speed_ups(state, ups);
}

// The patches of ZSY/ with a sound output: the empty patch plays nothing.
void BM_ProjectPatches(benchmark::State& state)
{
    fill_NOTE2FREQ();
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator("ZSY"))
        if (entry.path().extension() == ".zsy")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<double> ups;
    for (auto _ : state) {
        ups.clear();
        for (const std::string& path : paths) {
            GENERATOR probe;
            quietly([&] { probe.load_ZSY(path.c_str()); });
            if (probe.sound_outputs.empty())
                continue;
            ups.push_back(speed_up([&path](GENERATOR& patch) { patch.load_ZSY(path.c_str()); }));
            state.counters[std::filesystem::path(path).stem().string()] = ups.back();
        }
    }
    count_speed_ups(state, ups);
}

void BM_RandomPatch(benchmark::State& state)
{
    fill_NOTE2FREQ();
    double up = 0.0;
    for (auto _ : state)
        up = speed_up(static_cast<unsigned>(state.range(0)));
    state.counters["speed_up"] = up;
}

// The patches of seeds 1 to kPatches.
std::vector<std::unique_ptr<GENERATOR>> random_patches()
{
    std::vector<std::unique_ptr<GENERATOR>> patches;
    quietly([&] {
        for (unsigned seed = 1; seed <= kPatches; seed++) {
            patches.push_back(std::make_unique<GENERATOR>());
            make_random_patch(*patches.back(), seed);
        }
    });
    return patches;
}

void BM_RandomPatchSteps(benchmark::State& state)
{
    fill_NOTE2FREQ();
    const auto patches = random_patches();
    for (auto _ : state)
        for (const auto& patch : patches) {
            for (int i = 0; i < kBlockFrames; i++)
                patch->evolue();
            benchmark::DoNotOptimize(patch->value);
        }
}

void BM_RandomPatchPlans(benchmark::State& state)
{
    fill_NOTE2FREQ();
    const auto patches = random_patches();
    std::vector<std::unique_ptr<RENDER_PLAN>> plans;
    for (const auto& patch : patches)
        plans.push_back(std::make_unique<RENDER_PLAN>(*patch));
    std::vector<float> out(kBlockFrames);
    for (auto _ : state)
        for (const auto& plan : plans) {
            plan->render(out.data(), kBlockFrames);
            benchmark::DoNotOptimize(out.data());
        }
}

} // namespace

BENCHMARK(BM_RandomPatchSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPatchPlans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPatches)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RandomPatch)->DenseRange(1, 16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectPatches)->Iterations(1)->Unit(benchmark::kSecond);
