// Synthesis engine: filters side by side, one in each lane of a vector, for the filter kernels.
#pragma once

#include <cstring>
#include <utility>

#include "engine/lanes.h"
#include "engine/pcf.h"
#include "engine/shared_field.h"

// Each instruction set's kernel file compiles its own copy.
namespace {

// Four filters, one in each lane: a filter's step in its own order of operations, so that
// each lane's results are its own filter's.
class FILTER_QUAD {
public:
    using DOUBLES = DOUBLE4;
    using FLOATS = FLOAT4;

    explicit FILTER_QUAD(PCF* const* filters) : f(filters)
    {
        take(B0, &PCF::b0);
        take(B1, &PCF::b1);
        take(B2, &PCF::b2);
        take(A1, &PCF::a1);
        take(A2, &PCF::a2);
        take(X1, &PCF::x1);
        take(X2, &PCF::x2);
        take(Y1, &PCF::y1);
        take(Y2, &PCF::y2);
        for (int i = 0; i < 4; i++) {
            pass[i] = f[i]->key_type == FILTER_PASS ? -1 : 0;
            mix[i] = f[i]->mix;
            dry[i] = 1.0f - f[i]->mix;
            boost[i] = load_shared(f[i]->amount);
        }
    }

    bool passes() const { return pass[0] | pass[1] | pass[2] | pass[3]; }

    // The four outputs for one input each. A plain quad filters sound on every lane, none
    // passing its input through: no lane's choice to make.
    template <bool PLAIN>
    FLOATS step(FLOATS x)
    {
        const DOUBLES dx = __builtin_convertvector(x, DOUBLES);
        DOUBLES y = B0 * dx + B1 * X1;
        y = y + B2 * X2;
        y = y - A1 * Y1;
        y = y - A2 * Y2;
        if (PLAIN) {
            Y2 = Y1;
            Y1 = y;
            X2 = X1;
            X1 = dx;
        } else {
            y = pass ? dx : y;
            // Silence leaves a filter's memory where it was and gives 0.
            const auto sound = dx != 0.0;
            Y2 = sound ? Y1 : Y2;
            Y1 = sound ? y : Y1;
            X2 = sound ? X1 : X2;
            X1 = sound ? dx : X1;
        }
        FLOATS v = __builtin_convertvector(y, FLOATS);
        v = v + v * boost;
        v = v * mix + dry * x;
        v = clamp_lanes(v);
        return PLAIN ? v : (x != 0.0f ? v : FLOATS{});
    }

    // The memory back in the filters, and their last outputs.
    void finish(FLOATS last)
    {
        for (int i = 0; i < 4; i++) {
            f[i]->x1 = X1[i];
            f[i]->x2 = X2[i];
            f[i]->y1 = Y1[i];
            f[i]->y2 = Y2[i];
            f[i]->value = last[i];
        }
    }

private:
    // Filled in place: a vector of 32 bytes is passed as no function's value.
    void take(DOUBLES& lanes, double PCF::*field) const
    {
        for (int i = 0; i < 4; i++)
            lanes[i] = f[i]->*field;
    }

    PCF* const* f;
    DOUBLES B0, B1, B2, A1, A2, X1, X2, Y1, Y2;
    long long __attribute__((vector_size(32))) pass;
    FLOATS mix, dry, boost;
};

// `count` frames of QUADS quads at once, so that their chains of dependent operations
// overlap; quad q filters inputs 4q to 4q + 3. Four frames at a time, a vector a frame.
template <bool PLAIN, int QUADS>
void filter_quads(FILTER_QUAD (&quads)[QUADS], const float* const* in, float* const* out, int count)
{
    using FLOATS = FILTER_QUAD::FLOATS;
    FLOATS last[QUADS] = {};
    int t = 0;
    for (; t + 4 <= count; t += 4) {
        FLOATS frames[QUADS][4];
        for (int q = 0; q < QUADS; q++) {
            for (int k = 0; k < 4; k++)
                std::memcpy(&frames[q][k], in[4 * q + k] + t, sizeof(FLOATS));
            transpose_lanes(frames[q]);
        }
        for (int f = 0; f < 4; f++)
            for (int q = 0; q < QUADS; q++)
                frames[q][f] = quads[q].template step<PLAIN>(frames[q][f]);
        for (int q = 0; q < QUADS; q++) {
            last[q] = frames[q][3];
            transpose_lanes(frames[q]);
            for (int k = 0; k < 4; k++)
                std::memcpy(out[4 * q + k] + t, &frames[q][k], sizeof(FLOATS));
        }
    }
    for (; t < count; t++)
        for (int q = 0; q < QUADS; q++) {
            const float* const* i = in + 4 * q;
            last[q] = quads[q].template step<PLAIN>(FLOATS{i[0][t], i[1][t], i[2][t], i[3][t]});
            for (int k = 0; k < 4; k++)
                out[4 * q + k][t] = last[q][k];
        }
    if (count > 0)
        for (int q = 0; q < QUADS; q++)
            quads[q].finish(last[q]);
}

// Filters 0 to 4 QUADS - 1 with their coefficients up to date, plain when none passes its
// input through and no input has a silent frame.
template <int... Q>
void filter_lanes(std::integer_sequence<int, Q...>, PCF* const* filters, const float* const* in, float* const* out,
                  int count, bool plain_inputs)
{
    FILTER_QUAD quads[] = {FILTER_QUAD(filters + 4 * Q)...};
    bool plain = plain_inputs;
    for (const FILTER_QUAD& q : quads)
        plain = plain && !q.passes();
    if (plain)
        filter_quads<true>(quads, in, out, count);
    else
        filter_quads<false>(quads, in, out, count);
}

} // namespace
