#include "Platform/AudioConversion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace corvanta::audio {

namespace {

// Half the filter length, in input samples. 16 keeps the pass band flat up to about 90 % of the
// cut-off frequency at a modest cost.
constexpr int kHalfTaps = 16;

std::int16_t toSample(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

// The low-pass kernel at a distance `x` (in input samples) from the output position: a sinc with
// its first zero at the cut-off, shaped by a Hann window that reaches zero at kHalfTaps.
double kernel(double x, double cutoff) {
    if (std::fabs(x) >= kHalfTaps) return 0.0;
    const double window = 0.5 * (1.0 + std::cos(std::numbers::pi * x / kHalfTaps));
    const double arg = std::numbers::pi * x * cutoff;
    const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
    return sinc * window;
}

}  // namespace

std::vector<std::int16_t> downmixToMono(std::span<const std::int16_t> interleaved, int channels) {
    if (channels < 1) throw std::invalid_argument("downmixToMono: channel count must be at least 1");
    if (channels == 1) return {interleaved.begin(), interleaved.end()};
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    std::vector<std::int16_t> mono(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        long sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            sum += interleaved[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        }
        mono[frame] = toSample(static_cast<double>(sum) / channels);
    }
    return mono;
}

std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) throw std::invalid_argument("resample: sample rates must be positive");
    if (fromRate == toRate) return {samples.begin(), samples.end()};

    const auto outputCount = static_cast<std::size_t>(static_cast<std::uint64_t>(samples.size()) *
                                                      static_cast<std::uint64_t>(toRate) /
                                                      static_cast<std::uint64_t>(fromRate));
    const double step = static_cast<double>(fromRate) / toRate;
    // Going up keeps the whole input band; going down keeps only what the new rate can carry.
    const double cutoff = std::min(1.0, static_cast<double>(toRate) / fromRate);
    const auto last = static_cast<long>(samples.size()) - 1;

    std::vector<std::int16_t> output(outputCount);
    for (std::size_t i = 0; i < outputCount; ++i) {
        const double centre = static_cast<double>(i) * step;
        const long base = static_cast<long>(std::floor(centre));
        double sum = 0.0;
        double weights = 0.0;
        for (long k = std::max(0L, base - kHalfTaps + 1); k <= std::min(last, base + kHalfTaps); ++k) {
            const double weight = kernel(static_cast<double>(k) - centre, cutoff);
            sum += weight * samples[static_cast<std::size_t>(k)];
            weights += weight;
        }
        // Dividing by the summed weights keeps the gain at one, also where the filter is cut
        // short at either end of the signal.
        output[i] = toSample(weights != 0.0 ? sum / weights : 0.0);
    }
    return output;
}

}  // namespace corvanta::audio
