#include "AI/ReplyCleanup.h"

#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <functional>

namespace corvanta {

namespace {

constexpr std::array<std::string_view, 5> kBulletPrefixes{"- ", "* ", "• ", "— ", "– "};
constexpr std::array<std::string_view, 7> kShortImageLabels{"图片", "图像", "配图", "image",
                                                            "picture", "photo", "illustration"};
constexpr std::array<std::string_view, 7> kPromptLabels{"图片提示词",   "图像提示词",     "绘图提示词",
                                                        "image prompt", "picture prompt", "photo prompt",
                                                        "illustration prompt"};
constexpr std::size_t kInlinePromptLimit = 300;

const text::Regex& numberingPattern() {
    static const text::Regex pattern = text::Regex::compile(R"(^\(?\d+[\).、]\s*)");
    return pattern;
}

const text::Regex& inlineLabelPattern() {
    static const text::Regex pattern = text::Regex::compile(
        R"((?i)(图片提示词|图像提示词|绘图提示词|图片|图像|配图|image\s*prompt|picture\s*prompt|photo\s*prompt|illustration\s*prompt|image|picture|photo|illustration)\s*[:：])");
    return pattern;
}

// "[label](target)" spelled out as "label (target)", as the pattern "\[([^\]]+)\]\(([^)]+)\)"
// replaced by "$1 ($2)", in one pass: when the link from a "[" fails, so does the one from every
// "[" before the same "]", and without a ")" after the "(" no later link can close.
std::string spelledOutLinks(const std::string& text) {
    std::string result;
    std::size_t copied = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = text.find('[', from);
        if (open == std::string::npos) break;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string::npos) break;
        from = close + 1;
        if (close == open + 1 || from >= text.size() || text[from] != '(') continue;
        const std::size_t end = text.find(')', from + 1);
        if (end == std::string::npos) break;
        if (end == from + 1) continue;
        if (result.empty()) result.reserve(text.size());
        result.append(text, copied, open - copied);
        result.append(text, open + 1, close - open - 1);
        result += " (";
        result.append(text, from + 1, end - from - 1);
        result += ')';
        copied = from = end + 1;
    }
    if (copied == 0) return text;
    result.append(text, copied);
    return result;
}

// The code point at a byte offset of well-formed UTF-8 and the offset after it.
std::pair<UChar32, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    UChar32 codePoint = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, text.size(), codePoint);
    return {codePoint, at};
}

// Whether a line starts after this code point: after a line break, where CR LF counts as one.
bool endsLine(std::string_view text, UChar32 codePoint, std::size_t next) {
    const bool lineBreak = (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 ||
                           codePoint == 0x2029;
    return lineBreak && !(codePoint == '\r' && next < text.size() && text[next] == '\n');
}

// The end of the white space (as "\s": the White_Space property) that starts at `at`, and whether
// a line starts there.
struct BlankRun {
    std::size_t end;
    bool lineStart;
};

BlankRun blankRun(std::string_view text, std::size_t at, bool lineStart) {
    while (at < text.size()) {
        const auto [codePoint, next] = codePointAt(text, at);
        if (codePoint < 0 || !u_isUWhiteSpace(codePoint)) break;
        lineStart = endsLine(text, codePoint, next);
        at = next;
    }
    return {at, lineStart};
}

std::size_t headingMarker(std::string_view rest) {
    const std::size_t hashes = std::min(rest.find_first_not_of('#'), rest.size());
    return hashes <= 6 ? hashes : 0;
}

std::size_t quoteMarker(std::string_view rest) { return rest.starts_with('>') ? 1 : 0; }

std::size_t bulletMarker(std::string_view rest) { return rest.starts_with('*') ? 1 : 0; }

using MarkdownStep = std::function<std::string(const std::string&)>;

const std::vector<MarkdownStep>& markdownSteps() {
    static const std::vector<MarkdownStep> steps = [] {
        std::vector<MarkdownStep> list;
        const auto add = [&](std::string_view pattern, std::string_view replacement) {
            list.emplace_back([regex = text::Regex::compile(pattern), replacement](const std::string& text) {
                return regex.replaceAll(text, replacement);
            });
        };
        const auto addLineMarker = [&](std::size_t (*marker)(std::string_view)) {
            list.emplace_back([marker](const std::string& text) { return withoutLineMarkers(text, marker); });
        };
        add(R"(`([^`]+)`)", "$1");  // its result is well-formed UTF-8, which the scans below read
        list.emplace_back(spelledOutLinks);
        add(R"(\*\*([^\n*]+)\*\*)", "$1");
        add(R"(\*([^\n*]+)\*)", "$1");
        add(R"(__([^\n_]+)__)", "$1");
        add(R"(_([^\n_]+)_)", "$1");
        add(R"(~~([^\n~]+)~~)", "$1");
        addLineMarker(headingMarker);
        addLineMarker(quoteMarker);
        addLineMarker(bulletMarker);
        return list;
    }();
    return steps;
}

bool startsWithLabel(std::string_view line, std::string_view label) {
    if (line == label) return true;
    if (!line.starts_with(label)) return false;
    const std::string_view rest = line.substr(label.size());
    return rest.starts_with(":") || rest.starts_with("：");
}

std::string joinLines(const std::vector<std::string>& lines, std::size_t count) {
    std::string joined;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) joined += '\n';
        joined += lines[index];
    }
    return joined;
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    static constexpr std::array<std::string_view, 8> kBreaks{"\r\n", "\n", "\r", "\v", "\f",
                                                             "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto hit = std::find_if(kBreaks.begin(), kBreaks.end(), [&](std::string_view lineBreak) {
            return text.substr(position).starts_with(lineBreak);
        });
        if (hit == kBreaks.end()) {
            ++position;
            continue;
        }
        lines.emplace_back(text.substr(start, position - start));
        position += hit->size();
        start = position;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<std::vector<std::string>> firstMatchGroups(std::string_view pattern, std::string_view text) {
    const auto regex = text::Regex::tryCompile(pattern);
    if (!regex) return std::nullopt;
    const auto match = regex->firstMatch(text);
    if (!match) return std::nullopt;
    std::vector<std::string> parts{match->text};
    for (const auto& group : match->groups) {
        if (group) parts.push_back(group->text);
    }
    return parts;
}

bool isImagePromptLabelLine(std::string_view line) {
    std::string current = text::trimmed(line);
    if (current.empty()) return false;
    for (std::string_view prefix : kBulletPrefixes) {
        if (current.starts_with(prefix)) {
            current = text::trimmed(std::string_view(current).substr(prefix.size()));
            break;
        }
    }
    const auto hashes = current.find_first_not_of('#');
    current = text::trimmed(hashes == std::string::npos ? std::string_view() : std::string_view(current).substr(hashes));
    if (const auto number = numberingPattern().firstMatch(current)) {
        current = text::trimmed(std::string_view(current).substr(number->text.size()));
    }
    const std::string lower = text::lowercased(current);
    const auto isLabel = [&](std::string_view label) { return startsWithLabel(lower, label); };
    if (std::any_of(kShortImageLabels.begin(), kShortImageLabels.end(), isLabel) ||
        std::any_of(kPromptLabels.begin(), kPromptLabels.end(), isLabel)) {
        return true;
    }
    if (!lower.starts_with("提示词") && !lower.starts_with("prompt")) return false;
    for (std::string_view word : {"image", "picture", "photo", "图", "画"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> trimTrailingImagePromptSection(std::string_view text) {
    const std::vector<std::string> lines = splitLines(text);
    if (lines.size() < 2) return std::nullopt;
    bool nonBlankAfter = !text::trimmed(lines.back()).empty();
    for (std::size_t index = lines.size() - 1; index-- > 0;) {
        if (nonBlankAfter && isImagePromptLabelLine(lines[index])) {
            std::string before = text::trimmed(joinLines(lines, index));
            if (before.empty()) return std::nullopt;
            return before;
        }
        nonBlankAfter = nonBlankAfter || !text::trimmed(lines[index]).empty();
    }
    return std::nullopt;
}

std::optional<std::string> trimInlineImagePromptLabel(std::string_view text) {
    const auto matches = inlineLabelPattern().allMatches(text);
    if (matches.empty()) return std::nullopt;
    const text::Utf16Range range = matches.back().range;
    const std::size_t matchStart = text::byteOffset(text, range.location);
    const std::size_t matchEnd = text::byteOffset(text, range.end());
    std::string before = text::trimmed(text.substr(0, matchStart));
    if (before.empty()) return std::nullopt;
    const std::string after = text::trimmed(text.substr(matchEnd));
    if (after.empty()) return std::nullopt;
    if (text::graphemeCount(after) <= kInlinePromptLimit || after.find('\n') != std::string::npos) return before;
    return std::nullopt;
}

// When no marker follows the white space from a line start, none follows it from the line starts
// inside that white space either, so they are not tried again.
std::string withoutLineMarkers(const std::string& text, std::size_t (*markerLength)(std::string_view rest)) {
    std::string result;
    std::size_t copied = 0;
    std::size_t at = 0;
    bool lineStart = true;
    while (at < text.size()) {
        if (lineStart) {
            const std::size_t markerStart = blankRun(text, at, true).end;
            const std::size_t length = markerLength(std::string_view(text).substr(markerStart));
            const BlankRun after = blankRun(text, markerStart + length, false);
            if (length > 0 && after.end > markerStart + length) {
                if (result.empty()) result.reserve(text.size());
                result.append(text, copied, at - copied);
                copied = at = after.end;
                lineStart = after.lineStart;
                continue;
            }
            at = markerStart;
            if (at == text.size()) break;
        }
        const auto [codePoint, next] = codePointAt(text, at);
        lineStart = endsLine(text, codePoint, next);
        at = next;
    }
    if (copied == 0) return text;
    result.append(text, copied);
    return result;
}


std::string stripMarkdownFormatting(std::string_view text) {
    std::string result = text::replacingAll(std::string(text), "```", "");
    for (const MarkdownStep& step : markdownSteps()) result = step(result);
    return result;
}

std::string cleanReply(std::string_view reply, const std::optional<std::string>& format) {
    std::string current = text::trimmed(reply);
    if (current.empty()) return std::string(reply);
    if (auto kept = trimTrailingImagePromptSection(current)) current = std::move(*kept);
    if (auto kept = trimInlineImagePromptLabel(current)) current = std::move(*kept);
    const std::string wantedFormat = format ? text::lowercased(text::trimmed(*format)) : std::string();
    const bool keepsCode = wantedFormat.find("code") != std::string::npos;
    if (!keepsCode) current = stripMarkdownFormatting(current);
    return text::trimmed(current);
}

bool isImageToolName(std::string_view lowercasedName) {
    return lowercasedName.find("text2im") != std::string_view::npos || lowercasedName == "image" ||
           lowercasedName == "draw" || lowercasedName.find("dalle") != std::string_view::npos;
}

std::optional<std::string> unwrapToolCallReply(std::string_view reply) {
    const auto call = parseJSONCandidates(reply, parseJSONDictionaryValue);
    if (!call || call->empty()) return std::nullopt;
    std::optional<std::string> name;
    for (const char* key : {"action", "tool", "name"}) {
        if ((name = trimmedNonEmptyString(findMember(*call, key)))) break;
    }
    if (!name || !isImageToolName(text::lowercased(*name))) return std::nullopt;
    const Json* argument = nullptr;
    for (const char* key : {"action_input", "actionInput", "input", "arguments"}) {
        if ((argument = findMember(*call, key))) break;
    }
    if (auto prompt = toolCallArgumentText(argument)) return prompt;
    return toolCallArgumentText(findMember(*call, "prompt"));
}

}  // namespace corvanta
