#include "Cowork/Tools/ToolArguments.h"

#include "Cowork/CoworkShared.h"
#include "Foundation/Text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace corvanta::cowork {
namespace {

bool isNonFiniteNumber(const nlohmann::json& value) {
    return value.is_number_float() && !std::isfinite(value.get<double>());
}

// The numeric value of a number or Boolean as a 64-bit integer (cut toward zero); nullopt when it
// is no number, not finite or out of range.
std::optional<std::int64_t> integerOf(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int64_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

void addExtension(std::set<std::string, std::less<>>& extensions, std::string_view raw) {
    std::string item = text::lowercased(text::trimmed(raw));
    if (item.empty()) return;
    if (item.front() == '.') item.erase(0, 1);
    extensions.insert(std::move(item));
}

std::u32string codePoints(std::string_view utf8) {
    std::u32string points;
    text::forEachCodePoint(utf8, [&](std::int32_t codePoint, std::size_t, std::size_t) {
        points.push_back(codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint));
    });
    return points;
}

bool globMatch(const std::u32string& name, const std::u32string& pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::u32string::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u32string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

const nlohmann::json* firstPresent(const ToolArgs& arguments, KeyList keys) {
    if (!arguments.is_object()) return nullptr;
    for (const std::string_view key : keys) {
        const auto found = arguments.find(key);
        if (found != arguments.end()) return &*found;
    }
    return nullptr;
}

std::optional<std::string> stringValue(const nlohmann::json* value) {
    if (value == nullptr || isNonFiniteNumber(*value)) return std::nullopt;
    return trimmedStringValue(value);
}

std::optional<std::string> firstStringArgument(const ToolArgs& arguments, KeyList keys) {
    if (!arguments.is_object()) return std::nullopt;
    for (const std::string_view key : keys) {
        const auto found = arguments.find(key);
        if (found == arguments.end()) continue;
        if (!found->is_string() && !found->is_number() && !found->is_boolean()) continue;
        if (std::optional<std::string> value = stringValue(&*found)) return value;
    }
    return std::nullopt;
}

std::int64_t intArgument(const nlohmann::json* value, std::int64_t fallback) {
    if (value == nullptr) return fallback;
    if (value->is_string()) return parseDecimal(value->get_ref<const std::string&>()).value_or(fallback);
    return integerOf(*value).value_or(fallback);
}

bool boolArgument(const nlohmann::json* value, bool fallback) {
    if (value == nullptr) return fallback;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) {
        if (isNonFiniteNumber(*value)) return fallback;
        return value->get<double>() != 0.0;
    }
    if (value->is_string()) {
        const std::string word = text::lowercased(value->get_ref<const std::string&>());
        if (word == "true" || word == "1" || word == "yes") return true;
        if (word == "false" || word == "0" || word == "no") return false;
    }
    return fallback;
}

std::optional<std::pair<std::int64_t, std::int64_t>> lineRangeArguments(const ToolArgs& arguments) {
    const std::int64_t start =
        intArgument(firstPresent(arguments, {"start_line_one_indexed", "start_line", "start"}), -1);
    const std::int64_t end =
        intArgument(firstPresent(arguments, {"end_line_one_indexed_inclusive", "end_line", "end"}), -1);
    if (start < 1 || end < 1 || end < start) return std::nullopt;
    return std::pair{start, end};
}

ToolEditMode editMode(const ToolArgs& arguments) {
    if (boolArgument(firstPresent(arguments, {"append_mode", "appendMode", "append"}), false)) {
        return ToolEditMode::append;
    }
    const std::optional<std::string> mode = stringValue(firstPresent(arguments, {"edit_mode", "editMode", "mode"}));
    if (!mode) return ToolEditMode::fullReplace;
    const std::string lower = text::lowercased(*mode);
    if (lower == "auto" || lower.find("append") != std::string::npos) return ToolEditMode::append;
    for (const std::string_view name : {"lines_replace", "replace_lines", "insert_lines", "line_replace", "replace"}) {
        if (lower == name) return ToolEditMode::linesReplace;
    }
    return ToolEditMode::fullReplace;
}

std::set<std::string, std::less<>> extensionSetArgument(const nlohmann::json* value) {
    std::set<std::string, std::less<>> extensions;
    if (value == nullptr) return extensions;
    if (value->is_array()) {
        for (const nlohmann::json& item : *value) {
            if (item.is_string()) {
                addExtension(extensions, item.get_ref<const std::string&>());
            } else if (item.is_number() || item.is_boolean()) {
                if (const std::optional<std::string> number = stringValue(&item)) addExtension(extensions, *number);
            }
        }
    } else if (value->is_string()) {
        std::string list = value->get<std::string>();
        for (char& c : list) {
            if (c == ';' || c == ' ') c = ',';
        }
        std::size_t begin = 0;
        while (begin <= list.size()) {
            const std::size_t comma = std::min(list.find(',', begin), list.size());
            addExtension(extensions, std::string_view(list).substr(begin, comma - begin));
            begin = comma + 1;
        }
    }
    return extensions;
}

std::string stripCodeFence(std::string_view input) {
    const std::string trimmedText = text::trimmed(input);
    if (!trimmedText.starts_with("```")) return std::string(input);
    const std::size_t newline = trimmedText.find('\n');
    if (newline == std::string::npos) return {};
    std::string body = trimmedText.substr(newline + 1);
    const std::size_t closing = body.rfind("```");
    if (closing != std::string::npos) body.erase(closing);
    return text::trimmed(body);
}

bool wildcardMatches(std::string_view name, std::string_view pattern) {
    return globMatch(codePoints(text::lowercased(name)), codePoints(text::lowercased(pattern)));
}

std::string lowercasedExtension(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return text::lowercased(std::string_view(name).substr(dot + 1));
}

bool matchesFileFilter(const std::filesystem::path& file, const std::set<std::string, std::less<>>& extensions,
                       const std::optional<std::string>& pattern) {
    if (!extensions.empty() && !extensions.contains(lowercasedExtension(file))) return false;
    if (pattern && !text::trimmed(*pattern).empty()) {
        return wildcardMatches(file.filename().string(), text::trimmed(*pattern));
    }
    return !extensions.empty();
}

}  // namespace corvanta::cowork
