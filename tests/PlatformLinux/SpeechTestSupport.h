#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Linux/ChildProcess.h"
#include "Platform/SpeechEngine.h"
#include "Platform/WavFileSource.h"
#include "PlatformLinux/WavTestSupport.h"
#include "support/TempDir.h"

namespace corvanta::testing {

// A safety net against a hung decoder, not a speed requirement.
inline constexpr std::chrono::seconds kPatience{240};

// Synthesizes `text` with espeak-ng (by default US English, male voice; 175 words a minute, 22050 Hz)
// into `wav`, with half a second of silence in front: espeak-ng starts speaking at the first
// sample, while a recording from the microphone starts with a pause the recognizer calibrates on.
inline void speak(const std::string& text, const std::filesystem::path& wav, const std::string& voice = "en-us+m1") {
    const auto espeak = process::findOnPath("espeak-ng");
    ASSERT_TRUE(espeak) << "espeak-ng is not installed (scripts/setup.sh installs it)";
    const auto raw = wav.parent_path() / "espeak.wav";
    const auto run = process::run({espeak->string(), "-v", voice, "-s", "175", "-w", raw.string(), text});
    ASSERT_TRUE(run && run->exitCode == 0) << "espeak-ng failed";
    const auto audio = parseWav(TempDir::read(raw));
    ASSERT_TRUE(audio.ok()) << audio.error().message;
    std::vector<std::int16_t> padded(static_cast<std::size_t>(audio->sampleRate / 2 * audio->channels), 0);
    padded.insert(padded.end(), audio->samples.begin(), audio->samples.end());
    std::ofstream(wav, std::ios::binary) << wavFile(audio->sampleRate, audio->channels, padded);
}

// Collects the results of a speech session from the engine's worker thread.
class SessionResults {
public:
    SpeechEngine::ResultHandler handler() {
        return [this](const SpeechResult& result) {
            std::lock_guard lock(mutex_);
            results_.push_back(result);
            changed_.notify_all();
        };
    }
    // The final transcript once it has arrived; nullopt when it does not come within kPatience.
    std::optional<std::string> waitForFinal() {
        std::unique_lock lock(mutex_);
        const auto isFinal = [](const SpeechResult& r) { return r.isFinal; };
        if (!changed_.wait_for(lock, kPatience, [&] { return std::any_of(results_.begin(), results_.end(), isFinal); })) {
            return std::nullopt;
        }
        return std::find_if(results_.begin(), results_.end(), isFinal)->transcript;
    }
    std::vector<SpeechResult> all() const {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SpeechResult> results_;
};

inline std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

}  // namespace corvanta::testing
