// The readers of JSON that models wrap in prose, fences and strings: whatever the reply, each gives
// a value of the kind it promises or nothing.
#include "FuzzSupport.h"
#include "Providers/ModelReplyJSON.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    if (const auto fenced = extractCodeFence(text)) FUZZ_CHECK(fenced->size() <= text.size());
    if (const auto span = extractJSONSpan(text)) {
        FUZZ_CHECK(span->size() >= 2 && span->front() == '{' && span->back() == '}');
    }
    if (const auto array = parseJSONArrayValue(text)) FUZZ_CHECK(array->is_array());
    if (const auto object = parseJSONDictionaryValue(text)) FUZZ_CHECK(object->is_object());
    if (const auto array = parseJSONArray(text)) FUZZ_CHECK(array->is_array());
    if (const auto object = parseJSONDictionary(text)) FUZZ_CHECK(object->is_object());
    const std::optional<Json> object = parseJSONObject(text);
    if (object) FUZZ_CHECK(object->is_object());
    const auto candidate =
        parseJSONCandidates(text, [](std::string_view part) { return parseJSONDictionaryValue(part); });
    if (candidate) FUZZ_CHECK(candidate->is_object());

    // A tool call's argument text, from the whole reply as a string and from the object read.
    const Json asString = std::string(text);
    if (const auto argument = toolCallArgumentText(&asString)) FUZZ_CHECK(!argument->empty());
    if (object) (void)toolCallArgumentText(&*object);
    if (Expected<Json> parsed = parseJson(text)) (void)toolCallArgumentText(&*parsed);
    return 0;
}
