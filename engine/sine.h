// Synthesis engine: scaled sines that round to the same floats as the C library's sin.
#pragma once

// out[i] = float(amount[i] * sin(phase[i])), the float the C library's double sin gives,
// computed several at a time with the widest vectors the processor offers.
void scaled_sines(const float* amount, const double* phase, float* out, int n);
