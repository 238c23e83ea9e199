#include "Platform/SpeechTranscriber.h"

#include <unicode/utf8.h>

#include <cctype>
#include <cstdint>

namespace corvanta {

namespace {

// The first and the last code point of UTF-8 text (negative for none or a broken sequence).
UChar32 firstCodePoint(const std::string& text) {
    UChar32 point = -1;
    std::int32_t at = 0;
    if (!text.empty()) U8_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), point);
    return point;
}

UChar32 lastCodePoint(const std::string& text) {
    UChar32 point = -1;
    auto at = static_cast<std::int32_t>(text.size());
    if (!text.empty()) U8_PREV(text.data(), 0, at, point);
    return point;
}

// CJK punctuation, kana, ideographs, Hangul and the full-width forms: written without spaces.
bool isCjk(UChar32 point) {
    return (point >= 0x2E80 && point <= 0x9FFF) || (point >= 0xAC00 && point <= 0xD7AF) ||
           (point >= 0xF900 && point <= 0xFAFF) || (point >= 0xFF00 && point <= 0xFFEF) || point >= 0x20000;
}

}  // namespace

bool isLocaleOfLanguage(const std::string& identifier, const char* code) {
    if (identifier.size() < 2) return false;
    for (int i = 0; i < 2; ++i) {
        if (std::tolower(static_cast<unsigned char>(identifier[static_cast<std::size_t>(i)])) != code[i]) return false;
    }
    return identifier.size() == 2 || identifier[2] == '_' || identifier[2] == '-' || identifier[2] == '.' ||
           identifier[2] == '@';
}

std::string transcriptionLanguageFor(const std::string& localeIdentifier) {
    if (isLocaleOfLanguage(localeIdentifier, "en")) return "en";
    if (isLocaleOfLanguage(localeIdentifier, "zh")) return "zh";
    return "auto";
}

TranscriptionOptions transcriptionOptionsFor(const std::string& language) {
    TranscriptionOptions options;
    options.language = language;
    if (language == "zh") options.initialPrompt = kSimplifiedChinesePrompt;
    return options;
}

std::string joinTranscript(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    const bool tight = isCjk(lastCodePoint(first)) || isCjk(firstCodePoint(second));
    return first + (tight ? "" : " ") + second;
}

}  // namespace corvanta
