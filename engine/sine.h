// Synthesis engine: scaled sines that round to the same floats as the C library's sin.
#pragma once

// out[i] = float(amount[i] * sin(phase[i])), the float the C library's double sin gives,
// computed several at a time with the widest vectors the processor offers.
void scaled_sines(const float* amount, const double* phase, float* out, int n);

// n oscillators with no input (a multiple of eight) over `count` frames, where the processor
// has AVX-512: each frame turns phases[k] by steps[k] in single precision (past 1 it starts again at -1), and
// outs[k][t] = float(amounts[k] * sin(phase * 2 pi + offsets[k])), the C library's float.
// Elsewhere it does nothing and returns false.
bool turned_sines(float* phases, const float* steps, const float* offsets, const float* amounts,
                  float* const* outs, int n, int count);

// sn[i] = sin(w[i]) and cs[i] = cos(w[i]), the doubles the C library gives, computed several
// at a time where the processor has FMA.
void library_sines_cosines(const double* w, double* sn, double* cs, int n);
