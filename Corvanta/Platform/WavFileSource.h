#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "Foundation/Expected.h"
#include "Platform/AudioSource.h"

namespace corvanta {

// The samples of a WAV file as stored: interleaved signed 16-bit, at the file's rate.
struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Reads a RIFF/WAVE file holding 16-bit PCM (plain or in the extensible format), any rate, any
// number of channels. A data chunk whose declared size runs past the end (as streaming writers
// leave it) is read up to the end. Fails with a one-line message for anything else.
Expected<PcmAudio> parseWav(std::string_view bytes);

// Audio from a WAV file instead of the microphone, converted to 16 kHz mono. The file is read
// afresh on every open(), so each recording replays it from the start; read() hands it out as
// fast as it is asked for and then reports the end.
class WavFileSource : public AudioSource {
public:
    explicit WavFileSource(std::filesystem::path file);

    // The file exists and is readable (its contents are checked by open()).
    bool isAvailable() override;
    // Throws AudioSourceError when the file cannot be read or is not a 16-bit PCM WAV file.
    void open() override;
    std::size_t read(std::span<std::int16_t> frames) override;
    void close() override;

private:
    std::filesystem::path file_;
    std::vector<std::int16_t> samples_;
    std::size_t position_ = 0;
};

}  // namespace corvanta
