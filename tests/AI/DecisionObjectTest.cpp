#include "AI/DecisionObject.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvanta {
namespace {

DecisionObject textDecision() {
    DecisionObject decision;
    decision.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    decision.sceneID = "general_text";
    decision.sceneConfidence = 0.5f;
    decision.intent = "reply";
    decision.intentConfidence = 0.6f;
    decision.style.tone = "casual";
    decision.replacementStrategy = {ReplacementStrategy::Method::deleteChars, std::nullopt};
    decision.result = ResultContent::text("hello");
    return decision;
}

OrderedJson encoded() { return toJSON(textDecision()); }

TEST(DecisionObject, EncodesKeysInOrderWithoutAbsentOptionals) {
    const OrderedJson json = encoded();
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "sceneID", "sceneConfidence", "intent", "intentConfidence",
                                              "needsScreenshot", "outputType", "style", "replacementStrategy",
                                              "safety", "result"}));
    EXPECT_EQ(dumpCompact(json["style"]), R"({"tone":"casual"})");
    EXPECT_EQ(dumpCompact(json["replacementStrategy"]), R"({"method":"deleteChars"})");
    EXPECT_EQ(dumpCompact(json["safety"]), R"({"containsSensitive":false,"shareAllowed":false})");
    EXPECT_EQ(dumpCompact(json["result"]), R"({"text":{"_0":"hello"}})");
    EXPECT_EQ(json["outputType"], "text");
    EXPECT_EQ(dumpCompact(toJSON(StyleParameters{})), "{}");
    EXPECT_EQ(dumpCompact(toJSON(ResultContent::image(ImageSpec{"cat", ImageSize::large, "oil", std::nullopt}))),
              R"({"image":{"_0":{"prompt":"cat","size":"1024x1024","style":"oil"}}})");
}

TEST(DecisionObject, RoundTripsAndToleratesNullOptionals) {
    OrderedJson json = encoded();
    json["templateID"] = nullptr;
    json["unknown"] = 1;
    json["sceneConfidence"] = static_cast<double>(std::numeric_limits<float>::max());  // the largest that fits
    const auto decoded = decisionObjectFromJSON(json);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->id, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(decoded->templateID);
    EXPECT_FALSE(decoded->fallback);
    EXPECT_EQ(decoded->style.tone, "casual");
    ASSERT_TRUE(decoded->result.asText());
    EXPECT_EQ(*decoded->result.asText(), "hello");
    EXPECT_FLOAT_EQ(decoded->intentConfidence, 0.6f);
    EXPECT_EQ(decoded->sceneConfidence, std::numeric_limits<float>::max());
}

TEST(DecisionObject, AStructuredResultOfManyKeysKeepsItsOrderAndValues) {
    StructuredResult values;
    for (int i = 0; i < 50000; ++i) values.emplace("key" + std::to_string(i), "value " + std::to_string(i));
    DecisionObject decision = textDecision();
    decision.result = ResultContent::structured(values);
    const OrderedJson written = toJSON(decision);
    const OrderedJson& members = written["result"]["structured"]["_0"];
    ASSERT_EQ(members.size(), values.size());
    auto expected = values.begin();
    for (const auto& [key, value] : members.items()) {
        EXPECT_EQ(key, expected->first);
        EXPECT_EQ(value, expected->second);
        ++expected;
    }
    const Expected<OrderedJson> reread = parseOrderedJson(written.dump());
    ASSERT_TRUE(reread);
    const auto decoded = decisionObjectFromJSON(*reread);
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_TRUE(decoded->result.asStructured());
    EXPECT_EQ(*decoded->result.asStructured(), values);
    EXPECT_EQ(toJSON(*decoded), written);
}

TEST(DecisionObject, DecodingFailures) {
    struct Case {
        const char* name;
        std::function<void(OrderedJson&)> change;
    };
    const Case cases[] = {
        {"missing sceneID", [](OrderedJson& j) { j.erase("sceneID"); }},
        {"confidence as text", [](OrderedJson& j) { j["sceneConfidence"] = "0.5"; }},
        // Read as a float, these would be infinities, which encode as null.
        {"confidence beyond a float", [](OrderedJson& j) { j["sceneConfidence"] = 1e39; }},
        {"negative confidence beyond a float", [](OrderedJson& j) { j["intentConfidence"] = -3.5e38; }},
        {"outputType case", [](OrderedJson& j) { j["outputType"] = "Text"; }},
        {"outputType underscore", [](OrderedJson& j) { j["outputType"] = "rich_paste"; }},
        {"strategy without method", [](OrderedJson& j) { j["replacementStrategy"].erase("method"); }},
        {"style tone number", [](OrderedJson& j) { j["style"]["tone"] = 3; }},
        {"image size with capital X",
         [](OrderedJson& j) { j["result"] = OrderedJson{{"image", {{"_0", {{"prompt", "p"}, {"size", "512X512"}}}}}}; }},
    };
    for (const Case& c : cases) {
        OrderedJson json = encoded();
        c.change(json);
        EXPECT_FALSE(decisionObjectFromJSON(json)) << c.name;
    }
}

TEST(DecisionObject, ResultContentNeedsExactlyOneCaseKey) {
    const auto both = resultContentFromJSON(OrderedJson::parse(R"({"text":{"_0":"a"},"image":{"_0":{}}})"));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message, "Invalid number of keys found, expected one.");
    const auto none = resultContentFromJSON(OrderedJson::parse(R"({"other":1})"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "Invalid number of keys found, expected one.");
    const auto extra = resultContentFromJSON(OrderedJson::parse(R"({"text":{"_0":"a"},"note":1})"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra->asText(), "a");
    const auto structured = resultContentFromJSON(OrderedJson::parse(R"({"structured":{"_0":{"k":"v"}}})"));
    ASSERT_TRUE(structured);
    EXPECT_EQ(structured->asStructured()->at("k"), "v");
    const auto count = replacementStrategyFromJSON(OrderedJson::parse(R"({"method":"deleteChars"})"));
    ASSERT_TRUE(count);
    EXPECT_FALSE(count->deleteCharCount);
}

TEST(DecisionObject, RawValues) {
    EXPECT_EQ(intentTypeFromRawValue("continue"), IntentType::continue_);
    for (const char* raw : {"edit", "Reply", ""}) EXPECT_FALSE(intentTypeFromRawValue(raw)) << raw;
    EXPECT_EQ(displayName(IntentType::image), "生成图片");
    EXPECT_EQ(rawValue(kAllIntentTypes.back()), "explain");
    EXPECT_EQ(rawValue(ImageSize::wide), "1792x1024");
    EXPECT_EQ(imageSizeFromRawValue("1024x1792"), ImageSize::tall);
    EXPECT_EQ(outputTypeFromRawValue("richPaste"), OutputType::richPaste);
    EXPECT_EQ(replacementMethodFromRawValue("replaceComposition"), ReplacementStrategy::Method::replaceComposition);
}

}  // namespace
}  // namespace corvanta
