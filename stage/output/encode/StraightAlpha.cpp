#include "StraightAlpha.h"

#include <algorithm>

namespace host {

void StraightenAlpha(uint8_t *rgba, size_t pixels) {
    for (uint8_t *p = rgba, *end = rgba + pixels * 4; p != end; p += 4) {
        const unsigned alpha = p[3];
        if (alpha == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (p[c] * 255u + alpha / 2) / alpha));
    }
}

} // namespace host
