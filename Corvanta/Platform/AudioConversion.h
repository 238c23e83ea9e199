#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvanta::audio {

// Averages the channels of interleaved samples into one. `channels` must be at least 1; a
// trailing incomplete frame is dropped.
std::vector<std::int16_t> downmixToMono(std::span<const std::int16_t> interleaved, int channels);

// Converts mono samples from one sample rate to another with a windowed-sinc filter: when the
// rate goes down, everything above the new Nyquist frequency is filtered out instead of folding
// back into the audible band. Both rates must be positive. The result holds
// samples.size() * toRate / fromRate samples (rounded down).
std::vector<std::int16_t> resample(std::span<const std::int16_t> samples, int fromRate, int toRate);

}  // namespace corvanta::audio
