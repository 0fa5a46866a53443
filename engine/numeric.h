// Synthesis engine: conversions whose results stored patches and renders depend on.
#pragma once

#include <cstdint>

// Truncation toward zero to 32 bits, as the x86 conversion does it: values out of
// range and NaN give INT32_MIN, where a plain cast would be undefined.
inline std::int32_t trunc_i32(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(x);
}
