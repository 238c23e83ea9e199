#include "Foundation/Easing.h"

#include <algorithm>
#include <cmath>

namespace corvanta {

double easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
}

double oscillation(double elapsedSeconds, double legSeconds) {
    if (elapsedSeconds <= 0 || legSeconds <= 0) return 0;
    const double legs = elapsedSeconds / legSeconds;
    const double within = legs - std::floor(legs);
    const bool returning = static_cast<long long>(std::floor(legs)) % 2 == 1;
    return easeInOut(returning ? 1 - within : within);
}

}  // namespace corvanta
