#include "Providers/ModelReplyJSON.h"

#include "Foundation/Text.h"

namespace corvanta {

namespace {

constexpr std::string_view kFence = "```";

template <JsonValue J>
std::optional<J> parseQuietly(std::string_view text) {
    Expected<J> parsed = [&] {
        if constexpr (std::is_same_v<J, OrderedJson>) return parseOrderedJson(text);
        else return parseJson(text);
    }();
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace

std::optional<std::string> extractCodeFence(std::string_view text) {
    const auto open = text.find(kFence);
    if (open == std::string_view::npos) return std::nullopt;
    const auto bodyStart = open + kFence.size();
    const auto close = text.find(kFence, bodyStart);
    if (close == std::string_view::npos) return std::nullopt;
    std::string body = text::trimmed(text.substr(bodyStart, close - bodyStart));
    if (body.starts_with("json")) body = text::trimmed(std::string_view(body).substr(4));
    return body;
}

std::optional<std::string> extractJSONSpan(std::string_view text, char open, char close) {
    const auto first = text.find(open);
    const auto last = text.rfind(close);
    if (first == std::string_view::npos || last == std::string_view::npos || last <= first) return std::nullopt;
    return std::string(text.substr(first, last - first + 1));
}

template <JsonValue J>
std::optional<std::string> trimmedNonEmptyString(const J* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string trimmed = text::trimmed(value->template get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

template std::optional<std::string> trimmedNonEmptyString<Json>(const Json*);
template std::optional<std::string> trimmedNonEmptyString<OrderedJson>(const OrderedJson*);

std::optional<std::string> trimmedNonEmptyString(const Json* value) { return trimmedNonEmptyString<Json>(value); }

template <JsonValue J>
std::optional<J> parseJSONValue(std::string_view text, JsonContainer wanted, const BasicJsonTextReader<J>& reread) {
    std::optional<J> value = parseQuietly<J>(text);
    if (!value) return std::nullopt;
    if (wanted == JsonContainer::array && value->is_array()) return value;
    if (wanted == JsonContainer::object && value->is_object()) return value;
    if (value->is_string()) return reread(value->template get_ref<const std::string&>());
    return std::nullopt;
}

template std::optional<Json> parseJSONValue<Json>(std::string_view, JsonContainer, const BasicJsonTextReader<Json>&);
template std::optional<OrderedJson> parseJSONValue<OrderedJson>(std::string_view, JsonContainer,
                                                                const BasicJsonTextReader<OrderedJson>&);

std::optional<Json> parseJSONArrayValue(std::string_view text) {
    return parseJSONValue<Json>(text, JsonContainer::array, parseJSONArrayValue);
}

std::optional<Json> parseJSONDictionaryValue(std::string_view text) {
    return parseJSONValue<Json>(text, JsonContainer::object, parseJSONDictionaryValue);
}

std::optional<OrderedJson> parseJSONArray(std::string_view text) {
    return parseJSONValue<OrderedJson>(text, JsonContainer::array, parseJSONArray);
}

std::optional<OrderedJson> parseJSONDictionary(std::string_view text) {
    return parseJSONValue<OrderedJson>(text, JsonContainer::object, parseJSONDictionary);
}

std::optional<Json> parseJSONObject(std::string_view text) {
    // The same rule as the dictionary reader: an object, or a JSON string read again.
    return parseJSONDictionaryValue(text);
}

std::optional<std::string> toolCallArgumentText(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_object()) {
        for (const char* key : {"prompt", "text", "query"}) {
            if (auto text = trimmedNonEmptyString(findMember(*value, key))) return text;
        }
        return std::nullopt;
    }
    if (!value->is_string()) return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    if (const auto object = parseJSONDictionaryValue(text)) return toolCallArgumentText(&*object);
    return trimmedNonEmptyString(value);
}

}  // namespace corvanta
