#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "Platform/AudioConversion.h"
#include "Platform/Linux/PulseAudioSource.h"
#include "Platform/WavFileSource.h"
#include "PlatformLinux/WavTestSupport.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using testing::fmtChunk;
using testing::pcmBytes;
using testing::riffWave;
using testing::wavChunk;
using testing::wavFile;

std::vector<std::int16_t> tone(double hertz, int rate, double seconds, double amplitude = 10000.0) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate)));
    }
    return samples;
}

// The amplitude of the `hertz` component, measured away from both ends.
double amplitudeAt(std::span<const std::int16_t> samples, double hertz, int rate) {
    const std::size_t margin = samples.size() / 8;
    double inPhase = 0.0;
    double quadrature = 0.0;
    for (std::size_t i = margin; i < samples.size() - margin; ++i) {
        const double angle = 2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate;
        inPhase += samples[i] * std::sin(angle);
        quadrature += samples[i] * std::cos(angle);
    }
    return 2.0 * std::hypot(inPhase, quadrature) / static_cast<double>(samples.size() - 2 * margin);
}

double rms(std::span<const std::int16_t> samples) {
    const std::size_t margin = samples.size() / 8;
    double sum = 0.0;
    for (std::size_t i = margin; i < samples.size() - margin; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - 2 * margin));
}

TEST(AudioConversionTest, ResamplingKeepsTheBandTheNewRateCarriesAndDropsTheRest) {
    struct Case {
        int from;
        int to;
        double hertz;
        bool kept;
    };
    const Case cases[] = {
        {22050, 16000, 440.0, true},     // espeak-ng's rate to the recognizer's
        {22050, 16000, 3000.0, true},
        {48000, 16000, 1000.0, true},    // a typical sound card rate
        {8000, 16000, 1000.0, true},     // going up
        {22050, 16000, 10000.0, false},  // above 8 kHz: would fold back to 6 kHz
        {48000, 16000, 12000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " Hz, tone " + std::to_string(c.hertz));
        const auto input = tone(c.hertz, c.from, 0.5);
        const auto output = audio::resample(input, c.from, c.to);
        EXPECT_EQ(output.size(), input.size() * static_cast<std::size_t>(c.to) / static_cast<std::size_t>(c.from));
        if (c.kept) {
            EXPECT_NEAR(amplitudeAt(output, c.hertz, c.to), 10000.0, 300.0);
        } else {
            EXPECT_LT(rms(output), 10000.0 * 0.05);
        }
    }
}

TEST(AudioConversionTest, ResamplingEdgeCases) {
    const std::vector<std::int16_t> samples{1, -2, 3};
    EXPECT_EQ(audio::resample(samples, 16000, 16000), samples);
    EXPECT_TRUE(audio::resample({}, 22050, 16000).empty());
    // A full-scale constant stays inside the sample range (and at its value) up to the very ends.
    const std::vector<std::int16_t> loud(2205, 32767);
    for (const std::int16_t sample : audio::resample(loud, 22050, 16000)) ASSERT_EQ(sample, 32767);
    EXPECT_THROW(audio::resample(samples, 0, 16000), std::invalid_argument);
}

TEST(AudioConversionTest, DownmixAveragesChannelsWithoutOverflow) {
    EXPECT_EQ(audio::downmixToMono(std::vector<std::int16_t>{100, 300, -200, 0}, 2),
              (std::vector<std::int16_t>{200, -100}));
    EXPECT_EQ(audio::downmixToMono(std::vector<std::int16_t>{32767, 32767, -32768, -32768}, 2),
              (std::vector<std::int16_t>{32767, -32768}));
    // An incomplete last frame is dropped.
    EXPECT_EQ(audio::downmixToMono(std::vector<std::int16_t>{3, 6, 9, 12, 7}, 3), (std::vector<std::int16_t>{6}));
    EXPECT_THROW(audio::downmixToMono(std::vector<std::int16_t>{1}, 0), std::invalid_argument);
}

TEST(WavParsingTest, ReadsPcmLayouts) {
    const std::vector<std::int16_t> samples{0, 1000, -1000, 32767, -32768, 7};
    struct Case {
        const char* name;
        std::string bytes;
        int rate;
        int channels;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {"plain", wavFile(22050, 1, samples), 22050, 1, samples},
        {"odd-sized chunk before the audio",
         riffWave(fmtChunk(2, 44100) + wavChunk("LIST", "abc") + wavChunk("data", pcmBytes(samples))), 44100, 2,
         samples},
        {"data size left open by a streaming writer",
         riffWave(fmtChunk(1, 16000) + wavChunk("data", pcmBytes(samples), 0xFFFFFFFF)), 16000, 1, samples},
        {"extensible format with a PCM sub-format",
         riffWave(fmtChunk(2, 44100, 16, 1, true) + wavChunk("data", pcmBytes(samples))), 44100, 2, samples},
        {"trailing odd byte", riffWave(fmtChunk(1, 8000) + wavChunk("data", pcmBytes(samples) + "x")), 8000, 1,
         samples},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio = parseWav(c.bytes);
        ASSERT_TRUE(audio.ok()) << audio.error().message;
        EXPECT_EQ(audio->sampleRate, c.rate);
        EXPECT_EQ(audio->channels, c.channels);
        EXPECT_EQ(audio->samples, c.expected);
    }
}

TEST(WavParsingTest, RejectsWhatItCannotRead) {
    const std::string data = wavChunk("data", pcmBytes({1, 2}));
    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"", "not a WAV file"},
        {std::string("RIFF\x04\x00\x00\x00WAVX", 12), "not a WAV file"},
        {riffWave(data), "WAV file has its audio before its format"},
        {riffWave(fmtChunk(1, 16000)), "WAV file holds no audio data"},
        {riffWave(wavChunk("LIST", "x")), "WAV file has no format chunk"},
        {riffWave(fmtChunk(1, 16000, 8) + data), "unsupported WAV encoding: only 16-bit PCM can be read"},
        {riffWave(fmtChunk(1, 16000, 32, 3) + data), "unsupported WAV encoding: only 16-bit PCM can be read"},
        {riffWave(fmtChunk(1, 16000, 16, 3, true) + data), "unsupported WAV encoding: only 16-bit PCM can be read"},
        {riffWave(fmtChunk(0, 16000) + data), "WAV file has an invalid channel count"},
        {riffWave(fmtChunk(1, 0) + data), "WAV file has an invalid sample rate"},
        {riffWave(wavChunk("fmt ", "short") + data), "WAV format chunk is too short"},
    };
    for (const Case& c : cases) {
        const auto audio = parseWav(c.bytes);
        ASSERT_FALSE(audio.ok()) << c.message;
        EXPECT_EQ(audio.error().message, c.message);
    }
}

std::vector<std::int16_t> readAll(AudioSource& source) {
    std::vector<std::int16_t> all;
    std::array<std::int16_t, 1000> buffer{};
    while (const std::size_t count = source.read(buffer)) all.insert(all.end(), buffer.begin(), buffer.begin() + count);
    return all;
}

TEST(WavFileSourceTest, DeliversTheFileAsSpeechAudioOnEveryOpen) {
    const testing::TempDir dir;
    // One second of stereo 8 kHz: left a tone, right its negation plus an offset, so the mono
    // mix is the constant offset.
    std::vector<std::int16_t> stereo;
    for (const std::int16_t sample : tone(500.0, 8000, 1.0)) {
        stereo.push_back(sample);
        stereo.push_back(static_cast<std::int16_t>(-sample + 2000));
    }
    WavFileSource source(dir.write("stereo.wav", wavFile(8000, 2, stereo)));
    ASSERT_TRUE(source.isAvailable());

    for (int round = 0; round < 2; ++round) {
        source.open();
        const auto samples = readAll(source);
        ASSERT_EQ(samples.size(), 16000u);
        EXPECT_NEAR(samples[8000], 1000, 2);
        EXPECT_EQ(source.read(std::span<std::int16_t>()), 0u);
        source.close();
    }
}

TEST(WavFileSourceTest, MissingOrBrokenFilesFailWithTheirReason) {
    const testing::TempDir dir;
    WavFileSource missing(dir / "missing.wav");
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_THROW(missing.open(), AudioSourceError);

    WavFileSource text(dir.write("notes.wav", "just some text"));
    EXPECT_TRUE(text.isAvailable());
    try {
        text.open();
        FAIL() << "a text file opened as audio";
    } catch (const AudioSourceError& error) {
        EXPECT_STREQ(error.what(), "notes.wav: not a WAV file");
    }
    EXPECT_EQ(readAll(text).size(), 0u);
}

TEST(PulseAudioSourceTest, NoServerMeansNoMicrophone) {
    PulseAudioSource source("unix:/nonexistent/corvanta-test/native");
    EXPECT_FALSE(source.isAvailable());
    try {
        source.open();
        FAIL() << "opened a stream without a server";
    } catch (const AudioSourceError& error) {
        EXPECT_STRNE(error.what(), "");
        EXPECT_NE(std::string(error.what()).find("Cannot open the microphone"), std::string::npos) << error.what();
    }
    std::array<std::int16_t, 16> buffer{};
    EXPECT_EQ(source.read(buffer), 0u);
    source.close();
}

}  // namespace
}  // namespace corvanta
