#pragma once

#include <string>
#include <string_view>
#include <vector>

// Word-level text operations of the image-prompt code.
namespace corvanta {

// A CJK ideograph of the gateway's script tests: U+3400–U+4DBF or U+4E00–U+9FFF.
bool isCJKIdeograph(char32_t c);
bool containsCJKIdeograph(std::string_view text);

// The pieces of the text between characters that are not letters, marks or digits of any script.
// Case is kept; a run of CJK ideographs without separators stays one piece.
std::vector<std::string> wordTokens(std::string_view text);

// Repeatedly removes any listed prefix (exact, case-sensitive) from the start of the text,
// trimming after each removal, in passes over the list until a pass removes nothing. A text from
// which nothing was removed comes back untrimmed.
std::string stripLeadingPrefixes(std::string_view text, const std::vector<std::string>& prefixes);

// Drops image-action words from a Latin-script prompt: a word that starts with a pinyin action
// entry loses that start (the first matching entry in list order), other words are dropped when
// they equal an English action entry. The survivors come back lower-case, joined by single
// spaces. A text with CJK ideographs, without words, or of action words only comes back as it is.
std::string removeImageActionWords(std::string_view text, const std::vector<std::string>& actionKeywordsEn,
                                   const std::vector<std::string>& actionKeywordsPinyin);

}  // namespace corvanta
