#pragma once

#include "Foundation/Text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::text {

// How a pattern is compiled.
struct RegexOptions {
    bool caseInsensitive = false;  // letters match regardless of case
    bool multiline = false;        // ^ and $ also match at the start and end of every line
    bool dotAll = false;           // . also matches line terminators
    bool allowComments = false;    // white space and #-comments in the pattern are ignored
    bool literal = false;          // the pattern is plain text, no character is special
};

// A pattern that does not compile, a replacement template that refers to a missing group, or a
// match that ICU gave up on. what() reads like
//   invalid regular expression "(ab": U_REGEX_MISMATCHED_PAREN at offset 3
// and icuError() is ICU's error name alone.
class RegexError : public std::runtime_error {
public:
    RegexError(const std::string& message, std::string icuError);
    const std::string& icuError() const { return icuError_; }

private:
    std::string icuError_;
};

// A captured part of the text: its UTF-16 range in the searched text and the text itself.
struct RegexCapture {
    Utf16Range range;
    std::string text;

    friend bool operator==(const RegexCapture&, const RegexCapture&) = default;
};

struct RegexMatch {
    Utf16Range range;  // the whole match
    std::string text;
    // Capture group k is at index k - 1; empty when the group took no part in the match.
    std::vector<std::optional<RegexCapture>> groups;
};

// A compiled ICU regular expression (ICU syntax, as NSRegularExpression and Java use).
//
// Compile once and keep it: a Regex is cheap to copy, immutable, and may be used from several
// threads at once (each call matches with a matcher of its own). Ranges are UTF-16 offsets into the
// searched text; text that is not well-formed UTF-8 is searched as its lossy decoding (see
// decodeUtf8Lossy), which has the same UTF-16 offsets as the other functions of this kit use.
class Regex {
public:
    // Throws RegexError when the pattern does not compile.
    static Regex compile(std::string_view pattern, RegexOptions options = {});
    // Returns nothing when the pattern does not compile, with ICU's message in `error` if given.
    static std::optional<Regex> tryCompile(std::string_view pattern, RegexOptions options = {},
                                           std::string* error = nullptr);

    const std::string& pattern() const;
    std::size_t groupCount() const;

    // The calls below throw RegexError only when ICU gives up on a match (e.g. its backtracking
    // stack is exhausted) or, for replaceAll, when the template is malformed.
    bool hasMatch(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;

    // Replaces every match by the template, in which $0 is the whole match, $1…$n capture groups,
    // ${name} a named group, and a backslash makes the next character literal ("\$").
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;

private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled);

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace corvanta::text
