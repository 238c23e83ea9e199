#include "Providers/PromptText.h"

#include "Foundation/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace corvanta {

namespace {

constexpr std::uint32_t kLetterMarkDigit = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;

// True when `text` starts with `prefix` and the prefix ends on a character boundary.
bool hasCharacterPrefix(std::string_view text, std::string_view prefix) {
    if (prefix.empty() || !text.starts_with(prefix)) return false;
    return text::graphemePrefix(text, text::graphemeCount(prefix)).size() == prefix.size();
}

}  // namespace

bool isCJKIdeograph(char32_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

bool containsCJKIdeograph(std::string_view text) {
    bool found = false;
    text::forEachCodePoint(text, [&](std::int32_t c, std::size_t, std::size_t) {
        found = found || (c >= 0 && isCJKIdeograph(static_cast<char32_t>(c)));
    });
    return found;
}

std::vector<std::string> wordTokens(std::string_view text) {
    std::vector<std::string> words;
    std::size_t wordStart = 0;
    bool inWord = false;
    text::forEachCodePoint(text, [&](std::int32_t c, std::size_t start, std::size_t) {
        const bool wordCharacter = c >= 0 && (U_GET_GC_MASK(c) & kLetterMarkDigit) != 0;
        if (wordCharacter && !inWord) wordStart = start;
        if (!wordCharacter && inWord) words.emplace_back(text.substr(wordStart, start - wordStart));
        inWord = wordCharacter;
    });
    if (inWord) words.emplace_back(text.substr(wordStart));
    return words;
}

std::string stripLeadingPrefixes(std::string_view text, const std::vector<std::string>& prefixes) {
    std::string current(text);
    bool removed = true;
    while (removed) {
        removed = false;
        for (const std::string& prefix : prefixes) {
            if (!hasCharacterPrefix(current, prefix)) continue;
            current = text::trimmed(std::string_view(current).substr(prefix.size()));
            removed = true;
        }
    }
    return current;
}

std::string removeImageActionWords(std::string_view text, const std::vector<std::string>& actionKeywordsEn,
                                   const std::vector<std::string>& actionKeywordsPinyin) {
    if (containsCJKIdeograph(text)) return std::string(text);
    const std::vector<std::string> words = wordTokens(text::lowercased(text));
    std::string kept;
    for (const std::string& word : words) {
        const auto pinyin = std::find_if(actionKeywordsPinyin.begin(), actionKeywordsPinyin.end(),
                                         [&](const std::string& entry) { return hasCharacterPrefix(word, entry); });
        std::string survivor;
        if (pinyin != actionKeywordsPinyin.end()) {
            survivor = word.substr(pinyin->size());
        } else if (std::find(actionKeywordsEn.begin(), actionKeywordsEn.end(), word) == actionKeywordsEn.end()) {
            survivor = word;
        }
        if (survivor.empty()) continue;
        if (!kept.empty()) kept += ' ';
        kept += survivor;
    }
    return kept.empty() ? std::string(text) : kept;
}

}  // namespace corvanta
