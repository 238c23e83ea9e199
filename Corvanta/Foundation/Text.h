#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers on UTF-8 std::string, backed by ICU.
//
// "Characters" are user-perceived characters (extended grapheme clusters): a letter with combining
// marks, a flag, or an emoji ZWJ sequence counts once. Ranges exchanged with other applications'
// text fields are in UTF-16 code units. Every function accepts ill-formed UTF-8 without crashing;
// each ill-formed sequence then stands for one U+FFFD (one UTF-16 unit, one character).
// All functions are safe to call from any thread.
namespace corvanta::text {

// ---- White space ----------------------------------------------------------------------------

// The text without white space and line breaks at both ends: the code points with the Unicode
// White_Space property, that is tab, line feed, vertical tab, form feed, carriage return, space,
// NEL (U+0085), no-break space (U+00A0), the other Zs spaces (U+1680, U+2000…U+200A, U+202F,
// U+205F, ideographic space U+3000) and the line and paragraph separators (U+2028, U+2029).
std::string trimmed(std::string_view text);

// The text with every occurrence of `from` replaced by `to`, scanning left to right past each
// replacement (so `to` is never searched again); an empty `from` changes nothing.
std::string replacingAll(std::string text, std::string_view from, std::string_view to);

// ---- Case -----------------------------------------------------------------------------------

// Full case mapping in the root locale ("ẞ" lower-cases to "ß", "ß" upper-cases to "SS",
// "İ" lower-cases to "i" followed by U+0307).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The key under which texts that differ only in case or in composition are equal: full default
// case folding, then canonical composition (NFC). "Straße", "STRASSE" and "strasse" share one key,
// and so do "É" and "e" followed by U+0301.
std::string caseFolded(std::string_view text);

// Comparison of the case-folded keys in code point order: negative, zero or positive.
int compareIgnoringCase(std::string_view a, std::string_view b);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// True when the case-folded `needle` occurs in the case-folded `haystack`. An empty needle is
// never found (an empty search term matches nothing; callers that want "match all" check for an
// empty term first).
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// A match located in the original text: byte offsets [begin, end) into it.
struct TextMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

// The first occurrence of `needle` in `text` at or after byte offset `from`, compared code point
// by code point under simple case folding. The offsets are those of the original text and always
// fall on code point boundaries (never taken from a folded copy, whose lengths can differ).
// nullopt for an empty needle or no match.
std::optional<TextMatch> findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// ---- Canonical equivalence ------------------------------------------------------------------

// The text in canonical composition (NFC). Canonically equivalent texts ("é" as one code point,
// or "e" followed by U+0301) give the same result, so it serves as the key under which such texts
// compare equal. Case is kept.
std::string canonicallyComposed(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);

// ---- Characters (grapheme clusters) ---------------------------------------------------------

// Calls `visit(codePoint, start, end)` for every code point of UTF-8 text with the byte range it
// occupies; an ill-formed sequence is passed as a negative code point.
void forEachCodePoint(std::string_view text,
                      const std::function<void(std::int32_t codePoint, std::size_t start, std::size_t end)>& visit);

std::size_t graphemeCount(std::string_view text);

// True when the text has more than `count` characters. Reads the characters only when the number
// of bytes and of code points leaves the answer open, and stops one character past `count`.
bool hasMoreGraphemesThan(std::string_view text, std::size_t count);

// Where two texts differ, in whole characters. Both texts start with the same characters up to
// byte `start`; `before` ends from byte `beforeEnd` on with the same characters that `after` has
// from byte `afterEnd` on. Both runs are the longest that comparing the texts' characters one by
// one from that end gives, the leading run taken first, and the trailing run never reaches into
// the leading one. `removedCount` is the number of characters of `before` between `start` and
// `beforeEnd`, counted in context.
struct ChangedCharacters {
    std::size_t start = 0;
    std::size_t beforeEnd = 0;
    std::size_t afterEnd = 0;
    std::size_t removedCount = 0;
    friend bool operator==(const ChangedCharacters&, const ChangedCharacters&) = default;
};

// Compares bytes first and runs the character rules only around the ends of the differing bytes,
// so its cost grows with the size of the change rather than with the size of the texts.
ChangedCharacters changedCharacters(std::string_view before, std::string_view after);

// The first (last) `count` characters of the text; the whole text when it has fewer.
std::string graphemePrefix(std::string_view text, std::size_t count);
std::string graphemeSuffix(std::string_view text, std::size_t count);

// ---- UTF-16 offsets -------------------------------------------------------------------------

// A range of UTF-16 code units: the start and the number of units.
struct Utf16Range {
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// Which way an offset that falls inside a code point moves to reach a code point boundary.
enum class Rounding { down, up };

// The number of UTF-16 code units the text takes (2 for each code point above U+FFFF).
std::size_t utf16Length(std::string_view text);

// UTF-16 offset of a UTF-8 byte offset. An offset inside a code point's bytes is moved to that
// code point's start or end first; an offset beyond the text is clamped to its end.
std::size_t utf16Offset(std::string_view text, std::size_t byteOffset,
                        Rounding rounding = Rounding::down);

// UTF-8 byte offset of a UTF-16 offset. An offset between the two halves of a surrogate pair is
// moved to that code point's start or end; an offset beyond the text is clamped to its end.
std::size_t byteOffset(std::string_view text, std::size_t utf16Offset,
                       Rounding rounding = Rounding::down);

// The part of the text inside a UTF-16 range, clamped to the text. A range edge that splits a
// surrogate pair is widened to take in the whole code point, so the result is never cut inside a
// code point and nothing inside the range is lost. An empty range (a caret) gives an empty text.
std::string substringUtf16(std::string_view text, Utf16Range range);

// ---- Words ----------------------------------------------------------------------------------

// A word of a UTF-16 text: where it starts and ends, in code units, and whether its script is
// written without spaces between words (Han, kana, Thai, Lao, Khmer, Burmese), where the words come
// from ICU's dictionaries.
struct Utf16Word {
    std::size_t start = 0;
    std::size_t end = 0;
    bool unspaced = false;
    friend bool operator==(const Utf16Word&, const Utf16Word&) = default;
};

// The words ICU's word break iterator finds in UTF-16 text, in order: runs of letters, numbers,
// kana and ideographs (spaces, punctuation and emoji are none), with a dictionary's words for the
// scripts written without spaces ("你好，今天天气" has the words "你好", "今天" and "天气"). Linear
// in the text's length.
std::vector<Utf16Word> wordsOf(std::u16string_view text);

// ---- UTF-8 validity -------------------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms, nothing above
// U+10FFFF, no truncated sequence).
bool isValidUtf8(std::string_view bytes);

// The bytes as well-formed UTF-8: each maximal ill-formed subpart (the longest prefix of a valid
// sequence, or a single byte that cannot start one) becomes one U+FFFD, as the WHATWG and Unicode
// decoders do. Valid input comes back unchanged.
std::string decodeUtf8Lossy(std::string_view bytes);

// ---- Chinese script ---------------------------------------------------------------------------

// The text converted from Simplified to Traditional Chinese with ICU's "Simplified-Traditional"
// transform; the text unchanged when the transform is not available (reported once in the log).
std::string toTraditionalChinese(std::string_view simplified);

}  // namespace corvanta::text
