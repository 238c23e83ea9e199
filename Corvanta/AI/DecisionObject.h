#pragma once

#include "Capture/ReplacementStrategy.h"
#include "Foundation/Expected.h"
#include "Foundation/Json.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The routing record of one answered request and its companion values, with their JSON form.
// Member order of the JSON is part of the format (OrderedJson); absent optionals are left out.
namespace corvanta {

enum class IntentType {
    rewrite, polish, expand, continue_, summarize, translate, reply, draw, image, chart, extract, code, explain,
};
inline constexpr std::array<IntentType, 13> kAllIntentTypes{
    IntentType::rewrite,   IntentType::polish, IntentType::expand, IntentType::continue_, IntentType::summarize,
    IntentType::translate, IntentType::reply,  IntentType::draw,   IntentType::image,     IntentType::chart,
    IntentType::extract,   IntentType::code,   IntentType::explain,
};
std::string_view rawValue(IntentType intent);
std::string_view displayName(IntentType intent);
std::optional<IntentType> intentTypeFromRawValue(std::string_view raw);

enum class OutputType { text, image, richPaste };
std::string_view rawValue(OutputType type);
std::optional<OutputType> outputTypeFromRawValue(std::string_view raw);

std::string_view rawValue(ReplacementStrategy::Method method);
std::optional<ReplacementStrategy::Method> replacementMethodFromRawValue(std::string_view raw);

enum class ImageSize { small, medium, large, wide, tall };
std::string_view rawValue(ImageSize size);
std::optional<ImageSize> imageSizeFromRawValue(std::string_view raw);

struct StyleParameters {
    std::optional<std::string> tone;
    std::optional<std::string> length;  // "short", "medium" or "long"
    std::optional<std::string> format;
    std::optional<std::string> language;
};

struct SafetyFlags {
    bool containsSensitive = false;
    bool shareAllowed = false;
};

struct ImageSpec {
    std::string prompt;
    ImageSize size = ImageSize::medium;
    std::optional<std::string> style;
    std::optional<std::string> negativePrompt;
};

// The answer itself: a text, the description of an image, or a map of strings.
using StructuredResult = std::map<std::string, std::string>;
struct ResultContent {
    std::variant<std::string, ImageSpec, StructuredResult> payload;

    static ResultContent text(std::string text) { return {std::move(text)}; }
    static ResultContent image(ImageSpec spec) { return {std::move(spec)}; }
    static ResultContent structured(StructuredResult values) { return {std::move(values)}; }

    const std::string* asText() const { return std::get_if<std::string>(&payload); }
    const ImageSpec* asImage() const { return std::get_if<ImageSpec>(&payload); }
    const StructuredResult* asStructured() const { return std::get_if<StructuredResult>(&payload); }
};

struct DecisionObject {
    std::string id;  // UUID
    std::string sceneID;
    float sceneConfidence = 0.5f;
    std::string intent;  // free text: "reply", "image", "edit", ...
    float intentConfidence = 0.f;
    bool needsScreenshot = false;
    OutputType outputType = OutputType::text;
    std::optional<std::string> templateID;
    StyleParameters style;
    ReplacementStrategy replacementStrategy;
    SafetyFlags safety;
    ResultContent result;
    std::optional<std::string> fallback;
};

// ---- JSON ----

OrderedJson toJSON(const StyleParameters& style);
OrderedJson toJSON(const SafetyFlags& safety);
OrderedJson toJSON(const ReplacementStrategy& strategy);
OrderedJson toJSON(const ImageSpec& spec);
OrderedJson toJSON(const ResultContent& result);
OrderedJson toJSON(const DecisionObject& decision);

// Strict decoders: a missing required key, a value of the wrong type or an unknown raw value
// fails the whole decode; optional keys may be missing or null; unknown keys are ignored.
Expected<StyleParameters> styleParametersFromJSON(const OrderedJson& value);
Expected<SafetyFlags> safetyFlagsFromJSON(const OrderedJson& value);
Expected<ReplacementStrategy> replacementStrategyFromJSON(const OrderedJson& value);
Expected<ImageSpec> imageSpecFromJSON(const OrderedJson& value);
Expected<ResultContent> resultContentFromJSON(const OrderedJson& value);
Expected<DecisionObject> decisionObjectFromJSON(const OrderedJson& value);

}  // namespace corvanta
