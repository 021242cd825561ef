// Turning a scaled coordinate back into a 16-bit coordinate.
#pragma once

#include <cmath>
#include <cstdint>

// Truncates toward zero. A scale of 0 (a window one pixel wide) or a huge
// quotient must not become an undefined conversion: values beyond the 16-bit
// range are held at its ends, and a quotient that is not a number gives 0.
inline int16_t truncate_coordinate(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return int16_t(v);
}
