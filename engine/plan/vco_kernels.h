// Synthesis engine: the render plan's kernels for oscillators side by side (engine/plan/vco_kernels.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vco.h"

// The render plan's kernel for oscillators with inputs that do not read one another. Those
// played by their pitch input alone, with a sine or a wave of the phase alone, turn their
// phases side by side, four to a vector; the others run their own kernel.
class VCO_BANK : public BLOCK_STAGE {
public:
    void add(VCO& vco, const BLOCK_READS& reads, float* out);
    void run(int count) override;

private:
    struct MEMBER {
        VCO* vco;
        // Its pitch's frames when it reads nothing else, null otherwise.
        const float* pitch;
        float* out;
        std::unique_ptr<BLOCK_STAGE> alone;
    };
    template <int GROUPS>
    void turn_groups(const int* slots, int count);
    void shape(int slot, int count);

    std::vector<MEMBER> members;
    // This block's members that turn together, and their phases: slot k's frame t at
    // [k * kBlockFrames + t].
    std::vector<int> turning;
    std::vector<int> waves;
    std::vector<float> phases;
};

// The render plan's kernel for the oscillators with no input at all: none reads another,
// so their phases turn side by side and their sines are computed a block at a time. Their
// amount, frequency, phase offset and waveform are read once a block. Oscillators that draw
// from the shared random sequence are added in the list's order.
class FREE_VCO_STAGE : public BLOCK_STAGE {
public:
    void add(VCO& vco, float* out);
    void run(int count) override;

private:
    void sines_ahead(int sines, int count);
    void noises_ahead(int noise_count, int count);
    void white_noises_ahead(int n, int count);
    struct WHITE_NOISES;
    static void deal_white(WHITE_NOISES& white, const int* draw, int groups, int count);
    static void deal_white_avx2(WHITE_NOISES& white, const int* draw, int groups, int count);

    std::vector<VCO*> vcos;
    std::vector<float*> outs;
    // The block's sines: their lanes, outputs, amounts, phase steps, offsets, phases and sine phases.
    std::vector<int> sine_lanes;
    std::vector<float*> sine_outs;
    std::vector<float> amounts, steps, offsets, phases;
    std::vector<double> sine_phases;
    // The block's noises, and per noise and frame: wrapped or not, its level and sign draws.
    struct NOISE {
        int lane;
        VCO_HELD held;
        std::int32_t zeb_range;
        bool draws_level, draws_sign;
    };
    std::vector<NOISE> noises;
    std::vector<int> block_draws;
    std::vector<char> wraps;
    std::vector<int> level_draws, sign_draws;
    // When every noise is white: per lane its phase, step, level, the divisor of its draws,
    // whether it draws (-1) or not (0) and its module's frames; per frame and lane its wrap
    // and its output. The
    // lanes are the noises, up to a multiple of four.
    struct WHITE_NOISES {
        void resize(size_t n)
        {
            const size_t lanes = (n + 3) / 4 * 4;
            phase.resize(lanes);
            step.resize(lanes);
            level.resize(lanes);
            divisor.resize(lanes);
            drawing.resize(lanes);
            outs.resize(lanes);
            wraps.resize(lanes * kBlockFrames);
            out.resize(lanes * kBlockFrames);
        }
        std::vector<float> phase, step, level;
        std::vector<double> divisor;
        std::vector<int> drawing, wraps;
        std::vector<float> out;
        std::vector<float*> outs;
    };
    WHITE_NOISES white;
};
