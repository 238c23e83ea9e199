#include "Foundation/Json.h"

namespace corvanta {

namespace {

// The deepest nesting of arrays and objects in the text, ignoring brackets inside strings. Stops
// counting once `limit` is passed.
int nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

template <JsonValue J>
Expected<J> parse(std::string_view text) {
    if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        return Failure{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    }
    try {
        return J::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        return Failure{error.what()};
    }
}

}  // namespace

Expected<Json> parseJson(std::string_view text) { return parse<Json>(text); }

Expected<OrderedJson> parseOrderedJson(std::string_view text) { return parse<OrderedJson>(text); }

}  // namespace corvanta
