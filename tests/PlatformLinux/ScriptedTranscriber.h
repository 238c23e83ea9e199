#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/SpeechTranscriber.h"

namespace corvanta::testing {

// A transcriber that says how much audio it was given ("heard 1700 ms") and records each call.
// When asked to detect the language it reports the one set (none by default). A hook runs at the
// start of every decode, with the call's index; holdUntilStopped() makes decodes wait for their
// stop token, as a long decode would. Thread-safe.
class ScriptedTranscriber : public SpeechTranscriber {
public:
    struct Call {
        std::size_t samples = 0;
        TranscriptionOptions options;
    };

    std::optional<Transcription> transcribe(std::span<const float> samples, const TranscriptionOptions& options,
                                            std::stop_token stop) override {
        std::function<void(std::size_t)> hook;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            index = calls_.size();
            calls_.push_back({samples.size(), options});
            hook = onDecode_;
            changed_.notify_all();
        }
        if (hook) hook(index);
        if (hold_) {
            std::unique_lock lock(mutex_);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        const std::string language = options.language == "auto" ? detected_ : options.language;
        return Transcription{"heard " + std::to_string(samples.size() / 16) + " ms", language};
    }

    void setDetectedLanguage(std::string language) {
        std::lock_guard lock(mutex_);
        detected_ = std::move(language);
    }
    void onDecode(std::function<void(std::size_t call)> hook) {
        std::lock_guard lock(mutex_);
        onDecode_ = std::move(hook);
    }
    void holdUntilStopped() { hold_ = true; }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool waitForCalls(std::size_t count, std::chrono::seconds patience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return calls_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::string detected_;
    std::function<void(std::size_t)> onDecode_;
    std::atomic<bool> hold_{false};
};

// Audio stand-ins at 16 kHz: a steady 220 Hz tone loud enough to count as speech, and silence.
inline std::vector<std::int16_t> tone(int milliseconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(milliseconds) * 16);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] =
            static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(i) / 16000));
    }
    return samples;
}

inline std::vector<std::int16_t> silence(int milliseconds) {
    return std::vector<std::int16_t>(static_cast<std::size_t>(milliseconds) * 16, 0);
}

}  // namespace corvanta::testing
