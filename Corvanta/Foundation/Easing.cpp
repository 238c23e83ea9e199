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

double nextOscillationChange(double elapsedSeconds, double legSeconds, double step) {
    const double elapsed = std::max(0.0, elapsedSeconds);
    if (legSeconds <= 0) return std::nextafter(elapsed, elapsed + 1);
    step = std::clamp(step, 1e-6, 0.499);
    const double from = oscillation(elapsed, legSeconds);
    double leg = std::floor(elapsed / legSeconds);
    // Even legs go out (the value rises), odd ones come back.
    bool rising = std::fmod(leg, 2.0) == 0;
    double target = rising ? from + step : from - step;
    if (target > 1 || target < 0) {
        // Beyond the turn: the next leg runs back through the other side of `from`.
        leg += 1;
        rising = !rising;
        target = rising ? from + step : from - step;
    }
    // The inverse of easeInOut.
    target = std::clamp(target, 0.0, 1.0);
    const double t = target < 0.5 ? std::sqrt(target / 2) : 1 - std::sqrt((1 - target) / 2);
    const double within = rising ? t : 1 - t;
    return std::max((leg + within) * legSeconds, std::nextafter(elapsed, elapsed + 1));
}

}  // namespace corvanta
