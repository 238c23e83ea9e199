#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/SpeechTranscriber.h"

namespace corvanta {

// Tells speech from the pauses between words by the loudness of short frames. The threshold
// follows the background noise: it falls at once with a quieter background and rises slowly
// with a louder one, so a fan or a hum does not count as speech for long.
class EnergyGate {
public:
    // True when the frame (samples in [-1, 1]) is loud enough to be speech.
    bool isSpeech(std::span<const float> frame);

private:
    float noise_ = 0.0f;  // running estimate of the background's loudness (RMS)
};

// When a live transcription decodes. Durations count audio, not wall-clock time: the session's
// clock is the audio it has heard, so a decode that takes a while only delays the results.
struct LiveTranscriptionTiming {
    std::chrono::milliseconds frame{20};              // the energy gate's step
    std::chrono::milliseconds preRoll{300};           // audio kept from before the speech starts
    std::chrono::milliseconds minimumSpeech{150};     // less speech than this is a click, not words
    std::chrono::milliseconds firstPartial{400};      // speech heard before the first partial decode
    std::chrono::milliseconds partialInterval{1000};  // between two partial decodes of an utterance
    std::chrono::milliseconds keepAlive{250};         // between two repeats of the transcript so far
    std::chrono::milliseconds endOfUtterance{1000};   // a pause this long ends an utterance
    std::chrono::milliseconds maxUtterance{25000};    // Whisper hears at most 30 s at a time
};

// Live dictation over a whole-audio decoder: the audio is cut into utterances at the pauses the
// energy gate hears; while an utterance grows it is decoded about once a second for the partial
// transcript, and once more when it ends for its final text. The transcript handed out is always
// everything said in the session so far: the finished utterances' texts and the growing one's.
//
// Whisper's results come about once a second, while a listener may end the session after a pause
// of one second without a new result (the silence time-out). So while the speaker is heard, the
// transcript so far is handed out again every quarter second, and the first partial comes after
// 0.4 s of speech.
//
// Built into the speech library (EngineModules.h).
//
// feed() and finish() run the decodes on the calling thread (the engine's worker). When `stop`
// fires, decodes end early and nothing more is handed out.
class LiveTranscription {
public:
    using Deliver = std::function<void(const std::string& transcript, bool isFinal)>;

    // `language` as transcriptionLanguageFor() gives it; "auto" is decided by the first decode
    // and kept for the rest of the session. Without `partialResults` only the final transcript is
    // handed out.
    LiveTranscription(SpeechTranscriber& transcriber, std::string language, bool partialResults, Deliver deliver,
                      std::stop_token stop, LiveTranscriptionTiming timing = {});

    // Takes the next audio (16 kHz mono); decodes and hands out results as they fall due.
    void feed(std::span<const std::int16_t> samples);
    // The audio has ended: decodes what is left and hands out the final transcript (unless
    // stopped).
    void finish();

    const std::string& language() const { return language_; }

private:
    void takeFrame(std::span<const float> frame);
    void startUtterance(std::span<const float> frame);
    void endUtterance();
    // The utterance's text, or nullopt when stopped or the decoder failed.
    std::optional<std::string> decodeUtterance();
    std::string transcriptSoFar() const;
    void hand(const std::string& transcript, bool isFinal);
    std::size_t samples(std::chrono::milliseconds duration) const;

    SpeechTranscriber& transcriber_;
    std::string language_;
    const bool partialResults_;
    Deliver deliver_;
    std::stop_token stop_;
    const LiveTranscriptionTiming timing_;

    EnergyGate gate_;
    std::vector<float> pending_;    // samples that do not fill a frame yet
    std::vector<float> preRoll_;    // the latest audio before an utterance
    std::vector<float> utterance_;  // the growing utterance, from its pre-roll on
    bool inUtterance_ = false;
    std::size_t speech_ = 0;         // samples of speech in the utterance
    std::size_t silence_ = 0;        // samples of pause since the last speech
    std::size_t lastSpeechEnd_ = 0;  // utterance length at the end of its last speech frame
    std::size_t decodedAt_ = 0;      // utterance length at the last partial decode (0: none)
    std::size_t sinceRepeat_ = 0;    // samples since the transcript was last handed out
    std::string finished_;           // the text of the finished utterances
    std::string partial_;            // the growing utterance's latest text
};

}  // namespace corvanta
