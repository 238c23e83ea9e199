#include "Foundation/Regex.h"

#include "Foundation/IcuText.h"

#include <unicode/regex.h>

#include <utility>

namespace corvanta::text {

using detail::toUnicode;
using detail::toUtf8;

RegexError::RegexError(const std::string& message, std::string icuError)
    : std::runtime_error(message), icuError_(std::move(icuError)) {}

struct Regex::Compiled {
    std::string source;
    std::unique_ptr<const icu::RegexPattern> pattern;
    std::size_t groupCount = 0;
};

namespace {

std::uint32_t icuFlags(const RegexOptions& options) {
    std::uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    if (options.dotAll) flags |= UREGEX_DOTALL;
    if (options.allowComments) flags |= UREGEX_COMMENTS;
    if (options.literal) flags |= UREGEX_LITERAL;
    return flags;
}

void throwIfFailed(UErrorCode status, const std::string& what) {
    if (U_FAILURE(status)) {
        throw RegexError(what + ": " + u_errorName(status), u_errorName(status));
    }
}

// A matcher of its own for one call, over the text converted to UTF-16 (which the caller keeps
// alive for as long as the matcher runs).
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern,
                                               const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    throwIfFailed(status, "cannot create a regular expression matcher");
    return matcher;
}

bool findNext(icu::RegexMatcher& matcher) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher.find(status);
    throwIfFailed(status, "regular expression match failed");
    return found;
}

// The range and text of group `group` of the current match, or nothing when it took no part.
std::optional<RegexCapture> captureOf(const icu::RegexMatcher& matcher,
                                      const icu::UnicodeString& input, std::int32_t group) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t start = matcher.start(group, status);
    const std::int32_t end = matcher.end(group, status);
    throwIfFailed(status, "cannot read a regular expression group");
    if (start < 0) {
        return std::nullopt;
    }
    const auto length = end - start;
    return RegexCapture{{static_cast<std::size_t>(start), static_cast<std::size_t>(length)},
                        toUtf8(input, start, length)};
}

RegexMatch currentMatch(const icu::RegexMatcher& matcher, const icu::UnicodeString& input) {
    RegexCapture whole = *captureOf(matcher, input, 0);
    RegexMatch match{whole.range, std::move(whole.text), {}};
    const std::int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups));
    for (std::int32_t group = 1; group <= groups; ++group) {
        match.groups.push_back(captureOf(matcher, input, group));
    }
    return match;
}

}  // namespace

Regex::Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

Regex Regex::compile(std::string_view pattern, RegexOptions options) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(toUnicode(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status)) {
        std::string message = "invalid regular expression \"" + std::string(pattern) + "\": " +
                              u_errorName(status);
        if (parseError.offset >= 0) {
            message += " at offset " + std::to_string(parseError.offset);
        }
        throw RegexError(message, u_errorName(status));
    }
    const std::unique_ptr<icu::RegexMatcher> probe(compiled->matcher(status));
    throwIfFailed(status, "cannot create a regular expression matcher");
    const auto groupCount = static_cast<std::size_t>(probe->groupCount());
    return Regex(std::make_shared<const Compiled>(
        Compiled{std::string(pattern), std::move(compiled), groupCount}));
}

std::optional<Regex> Regex::tryCompile(std::string_view pattern, RegexOptions options,
                                       std::string* error) {
    try {
        return compile(pattern, options);
    } catch (const RegexError& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return std::nullopt;
    }
}

const std::string& Regex::pattern() const { return compiled_->source; }

std::size_t Regex::groupCount() const { return compiled_->groupCount; }

bool Regex::hasMatch(std::string_view text) const {
    const icu::UnicodeString input = toUnicode(text);
    return findNext(*makeMatcher(*compiled_->pattern, input));
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    const icu::UnicodeString input = toUnicode(text);
    const auto matcher = makeMatcher(*compiled_->pattern, input);
    if (!findNext(*matcher)) {
        return std::nullopt;
    }
    return currentMatch(*matcher, input);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    const icu::UnicodeString input = toUnicode(text);
    const auto matcher = makeMatcher(*compiled_->pattern, input);
    std::vector<RegexMatch> matches;
    while (findNext(*matcher)) {
        matches.push_back(currentMatch(*matcher, input));
    }
    return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
    const icu::UnicodeString input = toUnicode(text);
    const auto matcher = makeMatcher(*compiled_->pattern, input);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = matcher->replaceAll(toUnicode(replacementTemplate), status);
    throwIfFailed(status, "cannot replace with \"" + std::string(replacementTemplate) + "\"");
    return toUtf8(result);
}

}  // namespace corvanta::text
