#include "Platform/WavFileSource.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "Platform/AudioConversion.h"

namespace corvanta {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 32;
constexpr int kMaxSampleRate = 768000;

std::uint32_t readLittleEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return value;
}

struct Chunk {
    std::string_view id;
    std::string_view body;
};

// The chunk starting at `offset`, its body cut at the end of the data; nullopt when not even
// its header fits.
std::optional<Chunk> chunkAt(std::string_view bytes, std::size_t offset) {
    if (offset + 8 > bytes.size()) return std::nullopt;
    const std::size_t declared = readLittleEndian(bytes, offset + 4, 4);
    const std::size_t available = bytes.size() - offset - 8;
    return Chunk{bytes.substr(offset, 4), bytes.substr(offset + 8, std::min(declared, available))};
}

struct Format {
    int channels = 0;
    int sampleRate = 0;
};

Expected<Format> parseFormat(std::string_view body) {
    if (body.size() < 16) return Failure{"WAV format chunk is too short"};
    std::uint16_t tag = static_cast<std::uint16_t>(readLittleEndian(body, 0, 2));
    // The extensible format names the real one in the first two bytes of its sub-format GUID.
    if (tag == kFormatExtensible && body.size() >= 26) tag = static_cast<std::uint16_t>(readLittleEndian(body, 24, 2));
    const auto channels = static_cast<int>(readLittleEndian(body, 2, 2));
    const auto sampleRate = static_cast<int>(readLittleEndian(body, 4, 4));
    const auto bits = readLittleEndian(body, 14, 2);
    if (tag != kFormatPcm || bits != 16) return Failure{"unsupported WAV encoding: only 16-bit PCM can be read"};
    if (channels < 1 || channels > kMaxChannels) return Failure{"WAV file has an invalid channel count"};
    if (sampleRate < 1 || sampleRate > kMaxSampleRate) return Failure{"WAV file has an invalid sample rate"};
    return Format{channels, sampleRate};
}

std::vector<std::int16_t> decodeSamples(std::string_view body) {
    std::vector<std::int16_t> samples(body.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(readLittleEndian(body, 2 * i, 2));
    }
    return samples;
}

Expected<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Failure{"cannot open audio file " + file.string()};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return Failure{"cannot read audio file " + file.string()};
    return bytes;
}

}  // namespace

Expected<PcmAudio> parseWav(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return Failure{"not a WAV file"};
    }
    std::optional<Format> format;
    for (std::size_t offset = 12; const auto chunk = chunkAt(bytes, offset);) {
        if (chunk->id == "fmt ") {
            auto parsed = parseFormat(chunk->body);
            if (!parsed) return parsed.error();
            format = *parsed;
        } else if (chunk->id == "data") {
            if (!format) return Failure{"WAV file has its audio before its format"};
            return PcmAudio{format->sampleRate, format->channels, decodeSamples(chunk->body)};
        }
        // Chunk bodies are padded to an even length.
        offset += 8 + chunk->body.size() + (chunk->body.size() % 2);
    }
    return Failure{format ? "WAV file holds no audio data" : "WAV file has no format chunk"};
}

WavFileSource::WavFileSource(std::filesystem::path file) : file_(std::move(file)) {}

bool WavFileSource::isAvailable() {
    std::error_code error;
    return std::filesystem::is_regular_file(file_, error) && ::access(file_.c_str(), R_OK) == 0;
}

void WavFileSource::open() {
    close();
    const auto bytes = readFile(file_);
    if (!bytes) throw AudioSourceError(bytes.error().message);
    const auto audio = parseWav(*bytes);
    if (!audio) throw AudioSourceError(file_.filename().string() + ": " + audio.error().message);
    samples_ = audio::resample(audio::downmixToMono(audio->samples, audio->channels), audio->sampleRate,
                               kSpeechSampleRate);
}

std::size_t WavFileSource::read(std::span<std::int16_t> frames) {
    const std::size_t count = std::min(frames.size(), samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), count, frames.begin());
    position_ += count;
    return count;
}

void WavFileSource::close() {
    samples_.clear();
    position_ = 0;
}

}  // namespace corvanta
