#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::testing {

// Little-endian bytes of an unsigned value of `width` bytes.
inline std::string littleEndian(std::uint32_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A RIFF chunk: id, declared size (the body's unless given), body, pad byte for odd sizes.
inline std::string wavChunk(std::string_view id, const std::string& body, std::uint32_t declaredSize = UINT32_MAX) {
    const std::uint32_t size = declaredSize == UINT32_MAX ? static_cast<std::uint32_t>(body.size()) : declaredSize;
    return std::string(id) + littleEndian(size, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// The format chunk. `tag` 1 is PCM, 3 float; `extensible` wraps the tag as the sub-format of the
// extensible layout (tag 0xFFFE).
inline std::string fmtChunk(int channels, int rate, int bits = 16, std::uint16_t tag = 1, bool extensible = false) {
    const auto blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    std::string body = littleEndian(extensible ? 0xFFFE : tag, 2) + littleEndian(static_cast<std::uint32_t>(channels), 2) +
                       littleEndian(static_cast<std::uint32_t>(rate), 4) +
                       littleEndian(static_cast<std::uint32_t>(rate) * blockAlign, 4) + littleEndian(blockAlign, 2) +
                       littleEndian(static_cast<std::uint32_t>(bits), 2);
    if (extensible) {
        body += littleEndian(22, 2) + littleEndian(static_cast<std::uint32_t>(bits), 2) + littleEndian(3, 4) +
                littleEndian(tag, 2) + std::string(14, '\x01');
    }
    return wavChunk("fmt ", body);
}

inline std::string pcmBytes(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    for (const std::int16_t sample : samples) bytes += littleEndian(static_cast<std::uint16_t>(sample), 2);
    return bytes;
}

inline std::string riffWave(const std::string& chunks) {
    return "RIFF" + littleEndian(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// A plain 16-bit PCM WAV file of interleaved samples.
inline std::string wavFile(int rate, int channels, const std::vector<std::int16_t>& samples) {
    return riffWave(fmtChunk(channels, rate) + wavChunk("data", pcmBytes(samples)));
}

}  // namespace corvanta::testing
