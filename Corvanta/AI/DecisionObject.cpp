#include "AI/DecisionObject.h"

#include "Foundation/Identifiers.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvanta {

namespace {

template <class Enum, std::size_t N>
using RawTable = std::array<std::pair<Enum, std::string_view>, N>;

constexpr RawTable<IntentType, 13> kIntentRaw{{
    {IntentType::rewrite, "rewrite"}, {IntentType::polish, "polish"}, {IntentType::expand, "expand"},
    {IntentType::continue_, "continue"}, {IntentType::summarize, "summarize"}, {IntentType::translate, "translate"},
    {IntentType::reply, "reply"}, {IntentType::draw, "draw"}, {IntentType::image, "image"},
    {IntentType::chart, "chart"}, {IntentType::extract, "extract"}, {IntentType::code, "code"},
    {IntentType::explain, "explain"},
}};
constexpr RawTable<IntentType, 13> kIntentDisplay{{
    {IntentType::rewrite, "改写"}, {IntentType::polish, "润色"}, {IntentType::expand, "扩写"},
    {IntentType::continue_, "续写"}, {IntentType::summarize, "总结"}, {IntentType::translate, "翻译"},
    {IntentType::reply, "回复"}, {IntentType::draw, "画图"}, {IntentType::image, "生成图片"},
    {IntentType::chart, "图表"}, {IntentType::extract, "提取"}, {IntentType::code, "代码"},
    {IntentType::explain, "解释"},
}};
constexpr RawTable<OutputType, 3> kOutputRaw{{
    {OutputType::text, "text"}, {OutputType::image, "image"}, {OutputType::richPaste, "richPaste"},
}};
constexpr RawTable<ReplacementStrategy::Method, 3> kMethodRaw{{
    {ReplacementStrategy::Method::replaceSelection, "replaceSelection"},
    {ReplacementStrategy::Method::replaceComposition, "replaceComposition"},
    {ReplacementStrategy::Method::deleteChars, "deleteChars"},
}};
constexpr RawTable<ImageSize, 5> kSizeRaw{{
    {ImageSize::small, "256x256"}, {ImageSize::medium, "512x512"}, {ImageSize::large, "1024x1024"},
    {ImageSize::wide, "1792x1024"}, {ImageSize::tall, "1024x1792"},
}};

template <class Enum, std::size_t N>
std::string_view lookup(const RawTable<Enum, N>& table, Enum value) {
    for (const auto& [entry, text] : table) {
        if (entry == value) return text;
    }
    return {};
}

template <class Enum, std::size_t N>
std::optional<Enum> reverseLookup(const RawTable<Enum, N>& table, std::string_view raw) {
    for (const auto& [entry, text] : table) {
        if (text == raw) return entry;
    }
    return std::nullopt;
}

// ---- Decoding: internal readers throw DecodeError, the public entries turn it into a Failure.

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const OrderedJson& requireObject(const OrderedJson& value, std::string_view what) {
    if (!value.is_object()) throw DecodeError("expected an object for " + std::string(what));
    return value;
}

const OrderedJson& requireKey(const OrderedJson& object, std::string_view key) {
    const OrderedJson* member = findMember(object, key);
    if (member == nullptr) throw DecodeError("missing key \"" + std::string(key) + "\"");
    return *member;
}

std::string requireString(const OrderedJson& object, std::string_view key) {
    const auto text = asString(requireKey(object, key));
    if (!text) throw DecodeError("expected a string for \"" + std::string(key) + "\"");
    return *text;
}

bool requireBool(const OrderedJson& object, std::string_view key) {
    const auto flag = asBool(requireKey(object, key));
    if (!flag) throw DecodeError("expected a Boolean for \"" + std::string(key) + "\"");
    return *flag;
}

// A number beyond the range of a float is refused: narrowed, it would become an infinity, which
// the JSON form cannot hold.
float requireFloat(const OrderedJson& object, std::string_view key) {
    const auto number = asDouble(requireKey(object, key));
    if (!number) throw DecodeError("expected a number for \"" + std::string(key) + "\"");
    if (std::abs(*number) > std::numeric_limits<float>::max()) {
        throw DecodeError("the number for \"" + std::string(key) + "\" does not fit a float");
    }
    return static_cast<float>(*number);
}

// Missing or null reads as absent; any other non-string value fails.
std::optional<std::string> optionalString(const OrderedJson& object, std::string_view key) {
    const OrderedJson* member = findMember(object, key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    const auto text = asString(*member);
    if (!text) throw DecodeError("expected a string for \"" + std::string(key) + "\"");
    return text;
}

template <class Enum, std::size_t N>
Enum requireRaw(const RawTable<Enum, N>& table, const OrderedJson& object, std::string_view key) {
    const std::string raw = requireString(object, key);
    const auto value = reverseLookup(table, raw);
    if (!value) throw DecodeError("unknown value \"" + raw + "\" for \"" + std::string(key) + "\"");
    return *value;
}

void putOptional(OrderedJson& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

StyleParameters decodeStyle(const OrderedJson& value) {
    requireObject(value, "style");
    return {optionalString(value, "tone"), optionalString(value, "length"), optionalString(value, "format"),
            optionalString(value, "language")};
}

SafetyFlags decodeSafety(const OrderedJson& value) {
    requireObject(value, "safety");
    return {requireBool(value, "containsSensitive"), requireBool(value, "shareAllowed")};
}

ReplacementStrategy decodeStrategy(const OrderedJson& value) {
    requireObject(value, "replacementStrategy");
    ReplacementStrategy strategy;
    strategy.method = requireRaw(kMethodRaw, value, "method");
    const OrderedJson* count = findMember(value, "deleteCharCount");
    if (count != nullptr && !count->is_null()) {
        const auto number = asInt<std::int64_t>(*count);
        if (!number) throw DecodeError("expected an integer for \"deleteCharCount\"");
        strategy.deleteCharCount = number;
    }
    return strategy;
}

ImageSpec decodeImageSpec(const OrderedJson& value) {
    requireObject(value, "image");
    return {requireString(value, "prompt"), requireRaw(kSizeRaw, value, "size"), optionalString(value, "style"),
            optionalString(value, "negativePrompt")};
}

constexpr std::string_view kResultCases[] = {"text", "image", "structured"};

ResultContent decodeResult(const OrderedJson& value) {
    requireObject(value, "result");
    std::vector<std::string_view> cases;
    for (std::string_view name : kResultCases) {
        if (value.contains(name)) cases.push_back(name);
    }
    if (cases.size() != 1) throw DecodeError("Invalid number of keys found, expected one.");
    const OrderedJson& wrapper = requireObject(value.at(std::string(cases.front())), "result case");
    const OrderedJson& payload = requireKey(wrapper, "_0");
    if (cases.front() == "text") {
        const auto text = asString(payload);
        if (!text) throw DecodeError("expected a string for the text result");
        return ResultContent::text(*text);
    }
    if (cases.front() == "image") return ResultContent::image(decodeImageSpec(payload));
    requireObject(payload, "structured result");
    StructuredResult values;
    for (const auto& [key, member] : payload.items()) {
        const auto text = asString(member);
        if (!text) throw DecodeError("expected string values in the structured result");
        values.emplace(key, *text);
    }
    return ResultContent::structured(std::move(values));
}

DecisionObject decodeDecision(const OrderedJson& value) {
    requireObject(value, "decision");
    DecisionObject decision;
    const auto id = parseUuid(requireString(value, "id"));
    if (!id) throw DecodeError("expected a UUID for \"id\"");
    decision.id = *id;
    decision.sceneID = requireString(value, "sceneID");
    decision.sceneConfidence = requireFloat(value, "sceneConfidence");
    decision.intent = requireString(value, "intent");
    decision.intentConfidence = requireFloat(value, "intentConfidence");
    decision.needsScreenshot = requireBool(value, "needsScreenshot");
    decision.outputType = requireRaw(kOutputRaw, value, "outputType");
    decision.templateID = optionalString(value, "templateID");
    decision.style = decodeStyle(requireKey(value, "style"));
    decision.replacementStrategy = decodeStrategy(requireKey(value, "replacementStrategy"));
    decision.safety = decodeSafety(requireKey(value, "safety"));
    decision.result = decodeResult(requireKey(value, "result"));
    decision.fallback = optionalString(value, "fallback");
    return decision;
}

template <class Decode>
auto decoding(Decode decode, const OrderedJson& value) -> Expected<decltype(decode(value))> {
    try {
        return decode(value);
    } catch (const DecodeError& error) {
        return Failure{error.what()};
    }
}

}  // namespace

std::string_view rawValue(IntentType intent) { return lookup(kIntentRaw, intent); }
std::string_view displayName(IntentType intent) { return lookup(kIntentDisplay, intent); }
std::optional<IntentType> intentTypeFromRawValue(std::string_view raw) { return reverseLookup(kIntentRaw, raw); }
std::string_view rawValue(OutputType type) { return lookup(kOutputRaw, type); }
std::optional<OutputType> outputTypeFromRawValue(std::string_view raw) { return reverseLookup(kOutputRaw, raw); }
std::string_view rawValue(ReplacementStrategy::Method method) { return lookup(kMethodRaw, method); }
std::optional<ReplacementStrategy::Method> replacementMethodFromRawValue(std::string_view raw) {
    return reverseLookup(kMethodRaw, raw);
}
std::string_view rawValue(ImageSize size) { return lookup(kSizeRaw, size); }
std::optional<ImageSize> imageSizeFromRawValue(std::string_view raw) { return reverseLookup(kSizeRaw, raw); }

OrderedJson toJSON(const StyleParameters& style) {
    OrderedJson object = OrderedJson::object();
    putOptional(object, "tone", style.tone);
    putOptional(object, "length", style.length);
    putOptional(object, "format", style.format);
    putOptional(object, "language", style.language);
    return object;
}

OrderedJson toJSON(const SafetyFlags& safety) {
    OrderedJson object = OrderedJson::object();
    object["containsSensitive"] = safety.containsSensitive;
    object["shareAllowed"] = safety.shareAllowed;
    return object;
}

OrderedJson toJSON(const ReplacementStrategy& strategy) {
    OrderedJson object = OrderedJson::object();
    object["method"] = rawValue(strategy.method);
    if (strategy.deleteCharCount) object["deleteCharCount"] = *strategy.deleteCharCount;
    return object;
}

OrderedJson toJSON(const ImageSpec& spec) {
    OrderedJson object = OrderedJson::object();
    object["prompt"] = spec.prompt;
    object["size"] = rawValue(spec.size);
    putOptional(object, "style", spec.style);
    putOptional(object, "negativePrompt", spec.negativePrompt);
    return object;
}

OrderedJson toJSON(const ResultContent& result) {
    OrderedJson payload;
    std::string name;
    if (const auto* text = result.asText()) {
        name = "text";
        payload = *text;
    } else if (const auto* spec = result.asImage()) {
        name = "image";
        payload = toJSON(*spec);
    } else {
        name = "structured";
        // The keys are distinct already: appended as they are, without looking each up.
        payload = OrderedJson::object();
        auto& members = payload.get_ref<OrderedJson::object_t&>();
        members.reserve(result.asStructured()->size());
        for (const auto& [key, value] : *result.asStructured()) members.emplace_back(key, value);
    }
    OrderedJson wrapper = OrderedJson::object();
    wrapper["_0"] = std::move(payload);
    OrderedJson object = OrderedJson::object();
    object[name] = std::move(wrapper);
    return object;
}

OrderedJson toJSON(const DecisionObject& decision) {
    OrderedJson object = OrderedJson::object();
    object["id"] = decision.id;
    object["sceneID"] = decision.sceneID;
    object["sceneConfidence"] = decision.sceneConfidence;
    object["intent"] = decision.intent;
    object["intentConfidence"] = decision.intentConfidence;
    object["needsScreenshot"] = decision.needsScreenshot;
    object["outputType"] = rawValue(decision.outputType);
    putOptional(object, "templateID", decision.templateID);
    object["style"] = toJSON(decision.style);
    object["replacementStrategy"] = toJSON(decision.replacementStrategy);
    object["safety"] = toJSON(decision.safety);
    object["result"] = toJSON(decision.result);
    putOptional(object, "fallback", decision.fallback);
    return object;
}

Expected<StyleParameters> styleParametersFromJSON(const OrderedJson& value) { return decoding(decodeStyle, value); }
Expected<SafetyFlags> safetyFlagsFromJSON(const OrderedJson& value) { return decoding(decodeSafety, value); }
Expected<ReplacementStrategy> replacementStrategyFromJSON(const OrderedJson& value) {
    return decoding(decodeStrategy, value);
}
Expected<ImageSpec> imageSpecFromJSON(const OrderedJson& value) { return decoding(decodeImageSpec, value); }
Expected<ResultContent> resultContentFromJSON(const OrderedJson& value) { return decoding(decodeResult, value); }
Expected<DecisionObject> decisionObjectFromJSON(const OrderedJson& value) { return decoding(decodeDecision, value); }

}  // namespace corvanta
