#include "AI/ReplyCleanup.h"

#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"

#include <algorithm>
#include <array>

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

struct Replacement {
    text::Regex pattern;
    std::string_view replacement;
};

const std::vector<Replacement>& markdownReplacements() {
    static const std::vector<Replacement> replacements = [] {
        std::vector<Replacement> list;
        const auto add = [&](std::string_view pattern, std::string_view replacement) {
            list.push_back({text::Regex::compile(pattern), replacement});
        };
        add(R"(`([^`]+)`)", "$1");
        add(R"(\[([^\]]+)\]\(([^)]+)\))", "$1 ($2)");
        add(R"(\*\*([^\n*]+)\*\*)", "$1");
        add(R"(\*([^\n*]+)\*)", "$1");
        add(R"(__([^\n_]+)__)", "$1");
        add(R"(_([^\n_]+)_)", "$1");
        add(R"(~~([^\n~]+)~~)", "$1");
        add(R"((?m)^\s*#{1,6}\s+)", "");
        add(R"((?m)^\s*>\s+)", "");
        add(R"((?m)^\s*\*\s+)", "");
        return list;
    }();
    return replacements;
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

std::string stripMarkdownFormatting(std::string_view text) {
    std::string result = text::replacingAll(std::string(text), "```", "");
    for (const Replacement& step : markdownReplacements()) result = step.pattern.replaceAll(result, step.replacement);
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
