#include "Platform/Linux/LiveTranscription.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/AudioSource.h"

namespace corvanta {

namespace {

// Quieter than this (about -46 dBFS) is never speech, however quiet the room.
constexpr float kQuietestSpeech = 0.005f;
// Speech is this many times louder than the background (about +10 dB).
constexpr float kSpeechOverNoise = 3.0f;
// How far the noise estimate moves up towards a louder frame (a time constant of ten seconds of
// 20 ms frames): speech raises it little, a lasting noise raises it for good.
constexpr float kNoiseRise = 0.002f;

float rms(std::span<const float> frame) {
    double sum = 0;
    for (const float sample : frame) sum += static_cast<double>(sample) * sample;
    return frame.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(frame.size())));
}

}  // namespace

bool EnergyGate::isSpeech(std::span<const float> frame) {
    // The estimate starts from silence, so a recording that starts mid-word hears the word.
    const float level = rms(frame);
    noise_ = level < noise_ ? level : noise_ + kNoiseRise * (level - noise_);
    return level >= std::max(kQuietestSpeech, kSpeechOverNoise * noise_);
}

LiveTranscription::LiveTranscription(SpeechTranscriber& transcriber, std::string language, bool partialResults,
                                     Deliver deliver, std::stop_token stop, LiveTranscriptionTiming timing)
    : transcriber_(transcriber),
      language_(std::move(language)),
      partialResults_(partialResults),
      deliver_(std::move(deliver)),
      stop_(std::move(stop)),
      timing_(timing) {}

std::size_t LiveTranscription::samples(std::chrono::milliseconds duration) const {
    return static_cast<std::size_t>(duration.count()) * kSpeechSampleRate / 1000;
}

void LiveTranscription::feed(std::span<const std::int16_t> audio) {
    const std::size_t frame = samples(timing_.frame);
    for (const std::int16_t sample : audio) {
        pending_.push_back(static_cast<float>(sample) / 32768.0f);
        if (pending_.size() < frame) continue;
        if (stop_.stop_requested()) return;
        takeFrame(pending_);
        pending_.clear();
    }
}

void LiveTranscription::finish() {
    if (stop_.stop_requested()) return;
    if (inUtterance_) {
        utterance_.insert(utterance_.end(), pending_.begin(), pending_.end());
        if (speech_ >= samples(timing_.minimumSpeech)) {
            const auto text = decodeUtterance();
            if (!text) return;
            partial_ = *text;
        }
    }
    hand(transcriptSoFar(), true);
}

void LiveTranscription::takeFrame(std::span<const float> frame) {
    const bool speech = gate_.isSpeech(frame);
    if (!inUtterance_) {
        if (speech) {
            startUtterance(frame);
        } else {
            preRoll_.insert(preRoll_.end(), frame.begin(), frame.end());
            const std::size_t keep = samples(timing_.preRoll);
            if (preRoll_.size() > keep) preRoll_.erase(preRoll_.begin(), preRoll_.end() - static_cast<long>(keep));
        }
        return;
    }

    utterance_.insert(utterance_.end(), frame.begin(), frame.end());
    sinceRepeat_ += frame.size();
    if (speech) {
        speech_ += frame.size();
        silence_ = 0;
        lastSpeechEnd_ = utterance_.size();
    } else {
        silence_ += frame.size();
    }
    if (silence_ >= samples(timing_.endOfUtterance) || utterance_.size() >= samples(timing_.maxUtterance)) {
        endUtterance();
        return;
    }
    if (!partialResults_) return;

    const bool firstDue = decodedAt_ == 0 && speech_ >= samples(timing_.firstPartial);
    const bool nextDue = decodedAt_ > 0 && utterance_.size() - decodedAt_ >= samples(timing_.partialInterval) &&
                         lastSpeechEnd_ > decodedAt_;
    if (firstDue || nextDue) {
        decodedAt_ = utterance_.size();
        const auto text = decodeUtterance();
        if (!text) return;
        partial_ = *text;
        hand(transcriptSoFar(), false);
    } else if (speech && sinceRepeat_ >= samples(timing_.keepAlive)) {
        hand(transcriptSoFar(), false);
    }
}

void LiveTranscription::startUtterance(std::span<const float> frame) {
    inUtterance_ = true;
    utterance_ = std::move(preRoll_);
    preRoll_.clear();
    utterance_.insert(utterance_.end(), frame.begin(), frame.end());
    speech_ = frame.size();
    silence_ = 0;
    lastSpeechEnd_ = utterance_.size();
    decodedAt_ = 0;
    sinceRepeat_ = 0;
}

void LiveTranscription::endUtterance() {
    std::string text;
    if (speech_ >= samples(timing_.minimumSpeech)) {
        const auto decoded = decodeUtterance();
        if (!decoded) return;
        text = *decoded;
    }
    finished_ = joinTranscript(finished_, text);
    partial_.clear();
    inUtterance_ = false;
    // The pause that ended the utterance may lead into the next one.
    const std::size_t keep = std::min(utterance_.size(), samples(timing_.preRoll));
    preRoll_.assign(utterance_.end() - static_cast<long>(keep), utterance_.end());
    utterance_.clear();
    if (partialResults_ && !text.empty()) hand(transcriptSoFar(), false);
}

std::optional<std::string> LiveTranscription::decodeUtterance() {
    auto result = transcriber_.transcribe(utterance_, transcriptionOptionsFor(language_), stop_);
    if (stop_.stop_requested()) return std::nullopt;
    if (!result) return std::string();  // the decoder failed (and logged why): nothing heard
    if (language_ == "auto" && !result->language.empty()) {
        // Decided once per session; Chinese is decoded again with the Simplified prompt.
        language_ = result->language;
        if (language_ == "zh") return decodeUtterance();
    }
    return std::move(result->text);
}

std::string LiveTranscription::transcriptSoFar() const { return joinTranscript(finished_, partial_); }

void LiveTranscription::hand(const std::string& transcript, bool isFinal) {
    sinceRepeat_ = 0;
    if (stop_.stop_requested()) return;
    if (transcript.empty() && !isFinal) return;
    deliver_(transcript, isFinal);
}

}  // namespace corvanta
