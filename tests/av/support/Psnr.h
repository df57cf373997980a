#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dravel::test {

// Peak signal-to-noise ratio of two byte images, in dB (99 when equal).
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace dravel::test
