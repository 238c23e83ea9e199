// The typed-text diff checked against a straightforward reference: split both texts into
// characters (grapheme clusters) and compare them one by one from both ends. The production diff
// compares bytes first and looks at characters only around the changed span; it must give the
// same answer on every input, including edits inside combining sequences, emoji ZWJ sequences,
// flag pairs, Hangul syllables, CRLF pairs, astral characters and ill-formed UTF-8.
#include <gtest/gtest.h>

#include <ostream>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Text.h"
#include "Input/TextInputCapture.h"

namespace corvanta::text_input {

[[maybe_unused]] static void PrintTo(const InsertedText& diff, std::ostream* out) {
    *out << "{inserted \"" << diff.inserted << "\", removed " << diff.removedCount << "}";
}

namespace {

// ---- Reference -------------------------------------------------------------------------------

std::vector<std::string_view> referenceCharacters(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
    if (U_FAILURE(status)) {
        for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
    } else {
        std::int32_t start = ubrk_first(it);
        for (std::int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
            out.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        }
    }
    if (it) ubrk_close(it);
    if (ut) utext_close(ut);
    return out;
}

std::optional<InsertedText> referenceDiff(std::string_view oldText, std::string_view newText, std::size_t limit) {
    const std::vector<std::string_view> before = referenceCharacters(oldText);
    const std::vector<std::string_view> after = referenceCharacters(newText);
    if (before.size() > limit || after.size() > limit) return std::nullopt;
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t end = after.size() - suffix;
    if (end < prefix) return std::nullopt;
    std::string inserted;
    for (std::size_t i = prefix; i < end; ++i) inserted += after[i];
    return InsertedText{inserted, before.size() - prefix - suffix};
}

std::optional<TypedInput> referenceResolve(const std::optional<AccessibilityTextSnapshot>& current,
                                           const std::optional<std::string>& selection,
                                           const std::optional<AccessibilityTextSnapshot>& initial) {
    const auto blank = [](std::string_view t) { return text::trimmed(t).empty(); };
    if (current && initial) {
        std::optional<InsertedText> diff = referenceDiff(initial->value, current->value, wholeDiffLimit);
        if (!diff) {
            const auto before = textWindow(initial->value, initial->selectedRange, windowRadius);
            const auto after = textWindow(current->value, current->selectedRange, windowRadius);
            if (before && after) diff = referenceDiff(*before, *after, windowDiffLimit);
        }
        if (diff && !blank(diff->inserted)) {
            const auto count = static_cast<std::int64_t>(referenceCharacters(diff->inserted).size());
            return TypedInput{diff->inserted, count, false};
        }
    }
    if (selection && !blank(*selection)) return TypedInput{text::trimmed(*selection), 0, true};
    if (current) {
        if (const auto selected = selectedTextOf(*current); selected && !blank(*selected)) {
            return TypedInput{text::trimmed(*selected), 0, true};
        }
    }
    return std::nullopt;
}

// ---- Inputs ----------------------------------------------------------------------------------

// Pieces that join into longer characters or break them apart depending on their neighbours.
const std::vector<std::string> pieces = {
    "a", "b", "e", " ", "x",
    "\r", "\n", "\r\n",
    "\u0301", "\u0308", "\u0340", "\u0370",        // combining marks, and a letter sharing their lead byte
    "👍", "\U0001F3FD", "\U0001F3FB", "\u200D",     // emoji, skin tones, zero width joiner
    "👩", "💻", "❤", "\uFE0F", "👨‍👩‍👧",
    "🇺", "🇸", "🇫", "🇷",                               // regional indicators: flags pair from the left
    "字", "学", "你", "\U00020000", "\U00020001",  // CJK, sharing lead bytes, and astral
    "\u1100", "\u1161", "\u11A8", "한",              // Hangul jamo L, V, T and a syllable
    "क", "\u094D", "ष", "\u093F",                     // Devanagari consonants, virama, spacing mark
    "\u0600",                                          // a prepended concatenation mark
};
// Bytes that are not well-formed UTF-8 alone: a stray continuation and a truncated sequence.
const std::vector<std::string> illFormed = {"\x80", "\xE5\xAD", "\xF0\x9F"};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : engine_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(engine_() % n); }

    std::string text(std::size_t maxPieces, bool allowIllFormed) {
        std::string out;
        const std::size_t count = below(maxPieces + 1);
        for (std::size_t i = 0; i < count; ++i) out += piece(allowIllFormed);
        return out;
    }

    std::string piece(bool allowIllFormed) {
        if (allowIllFormed && below(40) == 0) return illFormed[below(illFormed.size())];
        return pieces[below(pieces.size())];
    }

    // Another text made from `text` by one to three edits at piece or byte positions: insertions,
    // deletions, replacements and copies of nearby text (so that prefix and suffix overlap).
    std::string edited(const std::string& text, bool allowIllFormed) {
        std::string out = text;
        const std::size_t edits = 1 + below(3);
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = position(out, allowIllFormed);
            switch (below(4)) {
                case 0: out.insert(at, this->text(4, allowIllFormed)); break;
                case 1: out.erase(at, std::min(out.size() - at, position(out, allowIllFormed) % 9)); break;
                case 2:
                    out.erase(at, std::min(out.size() - at, below(6)));
                    out.insert(at, this->text(3, allowIllFormed));
                    break;
                default: {
                    const std::size_t from = below(out.size() + 1);
                    out.insert(at, out.substr(from, below(8)));
                    break;
                }
            }
        }
        return out;
    }

private:
    // A byte position; mostly at a piece's boundary, sometimes anywhere when ill-formed text is
    // allowed.
    std::size_t position(const std::string& text, bool anywhere) {
        std::size_t at = below(text.size() + 1);
        if (anywhere && below(4) == 0) return at;
        while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        return at;
    }

    std::mt19937 engine_;
};

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

// Checks the diff at a generous limit and at the limits on either side of both texts' lengths.
void expectSameDiff(const std::string& before, const std::string& after) {
    const std::size_t beforeCount = referenceCharacters(before).size();
    const std::size_t afterCount = referenceCharacters(after).size();
    for (const std::size_t limit : {std::size_t{1} << 20, beforeCount, afterCount, beforeCount - (beforeCount > 0),
                                    afterCount - (afterCount > 0)}) {
        ASSERT_EQ(diffInsertedText(before, after, limit), referenceDiff(before, after, limit))
            << "before \"" << escaped(before) << "\" after \"" << escaped(after) << "\" limit " << limit;
    }
}

// ---- Tests -----------------------------------------------------------------------------------

TEST(TextDiffReference, TrickyEditsGiveTheReferenceAnswer) {
    struct Case {
        std::string before;
        std::string after;
    };
    const std::string flags = "🇺🇸🇫🇷";
    const std::string family = "👨‍👩‍👧";
    const Case cases[] = {
        {"", ""},
        {"", "abc"},
        {"abc", ""},
        {"aaa", "aaaa"},                                    // the same byte on both sides of the edit
        {"abab", "ababab"},
        {"e\u0301x", "e\u0301\u0308x"},                     // a mark added to a combining sequence
        {"ex", "e\u0301x"},                                 // a mark joining the character before it
        {"e\u0301", "e"},
        {"\u0301abc", "x\u0301abc"},                        // a base put in front of a lone mark
        {"x\u0370", "x\u0340"},                             // same lead byte: a letter becomes a mark
        {"👍x", "👍🏽x"},                                      // a skin tone joins the emoji
        {"👍🏽x", "👍🏻x"},                                      // same lead bytes, different tone
        {"👨‍👩x", family + "x"},                              // a ZWJ sequence grows at its end
        {family, "👨‍👩‍👦"},
        {"👨👩", "👨\u200D👩"},                               // a joiner fuses two emoji
        {"❤x", "❤\uFE0Fx"},
        {flags, "🇺" + flags},                              // one indicator shifts every pair after it
        {flags, flags + "🇺"},
        {"🇺" + flags, flags},
        {"a" + flags + flags, "a🇫" + flags + flags},
        {"🇺🇸🇫🇷🇺🇸", "🇺🇸🇺🇸"},
        {"字", "学"},                                       // CJK characters sharing their first bytes
        {"\U00020000x", "\U00020001x"},                     // astral, sharing the first three bytes
        {"你好", "你们好"},
        {"a\r\nb", "a\rb"},
        {"a\rb", "a\r\nb"},                                 // CR LF pairs into one character
        {"a\nb", "a\r\nb"},
        {"\r\n\r\n", "\r\n\r\r\n"},
        {"\u1100\u1161x", "\u1100\u1161\u11A8x"},           // Hangul jamo combine into one syllable
        {"한x", "한\u11A8x"},
        {"क्x", "क्षx"},                                     // Devanagari conjunct
        {"कx", "क\u093Fx"},                                  // a spacing mark joins its consonant
        {"\u0600x", "\u0600yx"},                            // a prepended mark joins what follows
        {"ab\x80" "cd", "ab\x80\x80" "cd"},                 // ill-formed bytes
        {"a\xE5\xAD" "b", "a\xE5\xAD\x97" "b"},             // a truncated sequence completed
        {"a\xF0\x9F" "b", "a\xF0\x9F\x91\x8D" "b"},
    };
    for (const Case& c : cases) {
        expectSameDiff(c.before, c.after);
        expectSameDiff(c.after, c.before);
    }
}

TEST(TextDiffReference, SeededRandomEditsGiveTheReferenceAnswer) {
    Generator generator(20261214);
    for (int round = 0; round < 4000; ++round) {
        const bool illFormed = round % 5 == 4;
        const std::string before = generator.text(30, illFormed);
        const std::string after = generator.edited(before, illFormed);
        expectSameDiff(before, after);
        // Unrelated texts too, so that sometimes nothing at all is shared.
        if (round % 8 == 0) expectSameDiff(before, generator.text(12, illFormed));
        if (HasFatalFailure()) return;
    }
}

TEST(TextDiffReference, ResolvedTypedInputMatchesTheReference) {
    Generator generator(7);
    const auto caretAtEnd = [](const std::string& value) {
        return AccessibleTextRange{static_cast<std::int64_t>(text::utf16Length(value)), 0};
    };
    struct Case {
        AccessibilityTextSnapshot initial;
        AccessibilityTextSnapshot current;
    };
    std::vector<Case> cases;
    // Fields around the whole-field limit: by bytes, code points and characters, so that the
    // limit is decided on characters and not on a cheaper count.
    for (const std::string& unit : {std::string("x"), std::string("字"), std::string("e\u0301"), std::string("🇺🇸"),
                                    std::string("a\r\n")}) {
        for (const std::size_t fieldChars : {wholeDiffLimit / 2 - 5, wholeDiffLimit - 4, wholeDiffLimit + 3}) {
            std::string head;
            std::string tail;
            for (std::size_t i = 0; i < fieldChars / 2; ++i) head += unit;
            for (std::size_t i = fieldChars / 2; i < fieldChars; ++i) tail += unit;
            const std::string typed = "write 一首诗 🇫🇷";
            cases.push_back({{head + tail, AccessibleTextRange{static_cast<std::int64_t>(text::utf16Length(head)), 0}},
                             {head + typed + tail, AccessibleTextRange{static_cast<std::int64_t>(
                                                                         text::utf16Length(head + typed)),
                                                                     0}}});
        }
    }
    for (int round = 0; round < 300; ++round) {
        const std::string before = generator.text(30, false);
        const std::string after = generator.edited(before, false);
        cases.push_back({{before, caretAtEnd(before)}, {after, caretAtEnd(after)}});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(resolveTypedInput(c.current, std::nullopt, c.initial),
                  referenceResolve(c.current, std::nullopt, c.initial))
            << "before " << escaped(c.initial.value.substr(0, 80)) << " after "
            << escaped(c.current.value.substr(0, 80)) << " (" << c.current.value.size() << " bytes)";
    }
}

}  // namespace
}  // namespace corvanta::text_input
