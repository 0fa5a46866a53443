#include <benchmark/benchmark.h>

#include "engine/generator.h"
#include "engine/mixer_values.h"

// One frame of a patch of N constants: the container's cost per module.
static void BM_GeneratorFrame(benchmark::State& state)
{
    GENERATOR patch;
    for (int i = 0; i < state.range(0); i++)
        add_front(patch.constantes, new CONSTANTE(0.5f));
    for (auto _ : state) {
        patch.evolue();
        benchmark::DoNotOptimize(patch.value);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GeneratorFrame)->Arg(0)->Arg(16)->Arg(256)->Arg(2048);
