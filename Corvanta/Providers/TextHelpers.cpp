#include "Providers/TextHelpers.h"

#include "Foundation/ImageSniffer.h"
#include "Foundation/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace corvanta {

namespace {

bool isCJKScalar(UChar32 c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isAsciiLetter(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Calls `visit(codePoint)` for every code point until it returns false.
template <class Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (!visit(c)) return;
    }
}

constexpr std::string_view kEnglishClarifyingPhrases[] = {
    "let me know", "what would you like", "what do you want", "what kind of", "what should the story be about",
    "what should it be about", "do you have a specific", "do you have any specific", "do you have a theme",
    "do you have any themes", "do you have any preferences", "could you provide", "please provide", "can you share",
    "tell me more", "give me more details", "need more details", "need more info", "need more information",
    "let's clarify", "lets clarify", "to clarify", "clarify:",
};

constexpr std::string_view kChineseClarifyingPhrases[] = {
    "想要什么主题", "主题是什么", "故事要写什么", "故事写什么", "故事是什么主题", "想写什么",
    "想要什么风格", "有什么要求", "需要什么细节", "能提供一些",   "请提供",     "请告诉我",
    "告诉我",       "你想要",     "你希望",       "更具体",       "需要更多信息", "请问",
};

constexpr std::size_t kLongQuestionLimit = 260;

}  // namespace

bool containsLatinLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return isAsciiLetter(static_cast<unsigned char>(c)); });
}

bool containsCJK(std::string_view text) {
    bool found = false;
    forEachScalar(text, [&](UChar32 c) {
        found = isCJKScalar(c);
        return !found;
    });
    return found;
}

int dominantScript(std::string_view text) {
    std::size_t cjk = 0;
    std::size_t latin = 0;
    forEachScalar(text, [&](UChar32 c) {
        if (isCJKScalar(c)) ++cjk;
        else if (isAsciiLetter(c)) ++latin;
        return true;
    });
    if (cjk == 0 && latin == 0) return 3;
    if (latin > cjk) return 1;
    if (latin == cjk) return 2;
    return 0;
}

bool isClarifyingQuestion(std::string_view text) {
    const std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return false;
    const std::string lower = text::lowercased(trimmed);
    const auto found = [](std::string_view haystack, std::string_view needle) {
        return haystack.find(needle) != std::string_view::npos;
    };
    const bool hasPhrase =
        std::any_of(std::begin(kEnglishClarifyingPhrases), std::end(kEnglishClarifyingPhrases),
                    [&](std::string_view phrase) { return found(lower, phrase); }) ||
        std::any_of(std::begin(kChineseClarifyingPhrases), std::end(kChineseClarifyingPhrases),
                    [&](std::string_view phrase) { return found(trimmed, phrase); });
    if (!hasPhrase) return false;
    if (text::graphemeCount(trimmed) <= kLongQuestionLimit) return true;
    return found(trimmed, "?") || found(trimmed, "？");
}

std::string collapseWhitespace(std::string_view text) {
    std::string result;
    std::string piece;
    const auto flush = [&] {
        if (piece.empty()) return;
        if (!result.empty()) result += ' ';
        result += piece;
        piece.clear();
    };
    text::forEachCodePoint(text, [&](std::int32_t c, std::size_t start, std::size_t end) {
        if (c >= 0 && u_isUWhiteSpace(c)) flush();
        else piece.append(text.substr(start, end - start));
    });
    flush();
    return result;
}

bool containsAny(std::string_view text, const std::vector<std::string_view>& needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

std::string trimmedOfPieces(std::string_view text, const std::vector<std::string_view>& pieces) {
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        for (std::string_view piece : pieces) {
            if (piece.empty()) continue;
            if (text.starts_with(piece)) {
                text.remove_prefix(piece.size());
                changed = true;
            }
            if (text.ends_with(piece)) {
                text.remove_suffix(piece.size());
                changed = true;
            }
        }
    }
    return std::string(text);
}

std::string imageFileExtension(std::string_view imageBytes) {
    const auto type = sniffImageType(imageBytes);
    return type ? std::string(type->fileExtension) : std::string("jpg");
}

}  // namespace corvanta
