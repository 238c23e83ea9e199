#pragma once

// Readers for the free-form argument objects of the agent's tool calls. The model may name a key
// in several ways, write numbers as text or Booleans as "yes"; these readers turn such values into
// what the tools need and never fail: an unusable value gives the default or nothing. A number
// that is not finite, or whose value does not fit the type asked for, reads as absent.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace corvanta::cowork {

using ToolArgs = nlohmann::json;

// An ordered list of argument keys (a braced list at a call site, or a constant array).
using KeyList = std::span<const std::string_view>;
using KeyInit = std::initializer_list<std::string_view>;

// The value of the first key present in the object (whatever that value is); nullptr when none is.
const nlohmann::json* firstPresent(const ToolArgs& arguments, KeyList keys);
inline const nlohmann::json* firstPresent(const ToolArgs& arguments, KeyInit keys) {
    return firstPresent(arguments, KeyList(keys.begin(), keys.size()));
}

// The trimmed text of the first key holding non-blank text or a number (its decimal text; a
// Boolean reads as "1" or "0"); arrays, objects, null and blank texts pass to the next key.
std::optional<std::string> firstStringArgument(const ToolArgs& arguments, KeyList keys);
inline std::optional<std::string> firstStringArgument(const ToolArgs& arguments, KeyInit keys) {
    return firstStringArgument(arguments, KeyList(keys.begin(), keys.size()));
}

// trimmedStringValue() that also reads a non-finite number as absent.
std::optional<std::string> stringValue(const nlohmann::json* value);

// A number (cut toward zero; a Boolean as 0 or 1) or a text of an optional sign and digits only;
// anything else, or a value outside the 64-bit range, gives the default.
std::int64_t intArgument(const nlohmann::json* value, std::int64_t fallback);

// A Boolean; a number (true unless zero); the texts true/1/yes and false/0/no in any letter case
// (not trimmed); anything else gives the default.
bool boolArgument(const nlohmann::json* value, bool fallback);

// The 1-based inclusive line range of start_line… / end_line…, present only when 1 <= start <= end.
std::optional<std::pair<std::int64_t, std::int64_t>> lineRangeArguments(const ToolArgs& arguments);

enum class ToolEditMode { fullReplace, append, linesReplace };
ToolEditMode editMode(const ToolArgs& arguments);

// Lower-case extensions without their leading dot, from an array (texts and numbers) or from a
// text separated by commas, semicolons or spaces. "." alone stands for "no extension".
std::set<std::string, std::less<>> extensionSetArgument(const nlohmann::json* value);

// The body of a fenced code block (language line and closing fence removed, trimmed); any other
// text unchanged.
std::string stripCodeFence(std::string_view text);

// Whole-name match of a "*" / "?" wildcard pattern, ignoring letter case.
bool wildcardMatches(std::string_view name, std::string_view pattern);

// The lower-cased extension of a file name ("" when it has none).
std::string lowercasedExtension(const std::filesystem::path& file);

// Extension set and pattern together; with neither, nothing matches.
bool matchesFileFilter(const std::filesystem::path& file, const std::set<std::string, std::less<>>& extensions,
                       const std::optional<std::string>& pattern);

}  // namespace corvanta::cowork
