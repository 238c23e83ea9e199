#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace corvanta {

// What a transcription is asked for.
struct TranscriptionOptions {
    std::string language = "auto";  // "en", "zh", ... or "auto" to detect it
    std::string initialPrompt;      // text the decoder reads as if it came just before the audio
};

struct Transcription {
    std::string text;      // trimmed; empty when nothing was said
    std::string language;  // the language decoded: the one asked for, or the detected one
};

// An offline speech-to-text decoder over a whole piece of audio (Whisper on Linux). Blocking;
// one call at a time per transcriber.
class SpeechTranscriber {
public:
    virtual ~SpeechTranscriber() = default;

    // Transcribes 16 kHz mono samples in [-1, 1]. Returns nullopt when `stop` fired during the
    // decode (which then ends promptly) or when the decoder failed (logged).
    virtual std::optional<Transcription> transcribe(std::span<const float> samples, const TranscriptionOptions& options,
                                                    std::stop_token stop) = 0;
};

// The locale identifier names the language `code` (two lower-case letters): "en", "en_US", "en-GB",
// "en_US.UTF-8", "EN_us" and "en@latin" are all English.
bool isLocaleOfLanguage(const std::string& localeIdentifier, const char* code);

// The Whisper language for a locale identifier: "en" for English locales, "zh" for Chinese ones
// (Simplified or Traditional), "auto" (detection) for every other locale and for "auto" or "".
std::string transcriptionLanguageFor(const std::string& localeIdentifier);

// The prompt that keeps Whisper's Chinese in Simplified characters (without it, the model picks
// Simplified or Traditional from one utterance to the next). The Traditional interface converts
// the transcript afterwards, as it does every other text.
inline constexpr const char* kSimplifiedChinesePrompt = "以下是普通话的句子。";

// The options for decoding in `language`: Chinese gets the Simplified-Chinese prompt.
TranscriptionOptions transcriptionOptionsFor(const std::string& language);

// Joins two pieces of transcript: with a space between words, without one between Chinese,
// Japanese or Korean characters (which are not separated by spaces).
std::string joinTranscript(const std::string& first, const std::string& second);

}  // namespace corvanta
