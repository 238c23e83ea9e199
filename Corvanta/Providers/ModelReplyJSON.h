#pragma once

#include "Foundation/Json.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Readers for JSON that language models wrap in prose, fenced blocks or JSON strings. None of them
// fails: whatever cannot be read reads as nothing.
namespace corvanta {

// The body of the first ``` fenced block, trimmed, with a leading lower-case "json" tag removed
// (and the rest trimmed again). Nothing when the text has no opening or no closing fence.
std::optional<std::string> extractCodeFence(std::string_view text);

// From the first `open` through the last `close`, both included; nothing when either is missing
// or the last `close` does not come after the first `open`. The default cuts out an object.
std::optional<std::string> extractJSONSpan(std::string_view text, char open = '{', char close = '}');

// A string value, trimmed, when it is not blank; nothing for any other value or none.
template <JsonValue J>
std::optional<std::string> trimmedNonEmptyString(const J* value);
std::optional<std::string> trimmedNonEmptyString(const Json* value);

template <JsonValue J>
using BasicJsonTextReader = std::function<std::optional<J>(std::string_view)>;
using JsonTextReader = BasicJsonTextReader<Json>;

// The reader's first value over the candidates: the whole text, the first fenced block's body,
// the span from the first "{" to the last "}". Works with readers of Json and of OrderedJson.
template <class Reader>
std::invoke_result_t<const Reader&, std::string_view> parseJSONCandidates(std::string_view text,
                                                                          const Reader& reader) {
    if (auto value = reader(text)) return value;
    if (const auto fenced = extractCodeFence(text)) {
        if (auto value = reader(*fenced)) return value;
    }
    if (const auto span = extractJSONSpan(text, '{', '}')) {
        if (auto value = reader(*span)) return value;
    }
    return std::nullopt;
}

enum class JsonContainer { array, object };

// Parses the text; a value of the wanted container comes back, a JSON string is read again
// through `reread` (so JSON wrapped in JSON strings is unwrapped), anything else is nothing.
// Defined for Json and OrderedJson.
template <JsonValue J>
std::optional<J> parseJSONValue(std::string_view text, JsonContainer wanted, const BasicJsonTextReader<J>& reread);

// The two typed readers: a JSON array, and a JSON object with string keys.
std::optional<Json> parseJSONArrayValue(std::string_view text);
std::optional<Json> parseJSONDictionaryValue(std::string_view text);

// The same two readers keeping object members in document order, for formats whose member
// order carries meaning (chart data given as an object of label-value members).
std::optional<OrderedJson> parseJSONArray(std::string_view text);
std::optional<OrderedJson> parseJSONDictionary(std::string_view text);

// The workspace agent's object reader: the text parsed as JSON; an object comes back, a
// top-level string is parsed again the same way, anything else is nothing.
std::optional<Json> parseJSONObject(std::string_view text);

// The argument text of a tool call: for an object, the first non-blank string among "prompt",
// "text" and "query", trimmed; for a string that reads as a JSON object, the same on that object;
// for any other non-blank string, the string trimmed; otherwise nothing.
std::optional<std::string> toolCallArgumentText(const Json* value);

}  // namespace corvanta
