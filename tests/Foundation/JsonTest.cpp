#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Json.h"

namespace corvanta {
namespace {

TEST(JsonParse, GivesTheValueOrTheParsersMessage) {
    const auto parsed = parseJson(R"({"a": [1, 2.5, "x", null, true]})");
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ((*parsed)["a"].size(), 5u);

    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{} trailing", "\"unterminated"}) {
        const auto failed = parseJson(text);
        ASSERT_FALSE(failed) << text;
        EXPECT_NE(failed.error().message.find("parse error"), std::string::npos) << failed.error().message;
    }
}

TEST(JsonParse, RefusesNestingDeepEnoughToExhaustTheStack) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)));
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1)));
    EXPECT_FALSE(parseJson(std::string(1'000'000, '[')));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(parseJson("[\"" + std::string(10'000, '[') + "\\\"[\"]"));
}

TEST(JsonParse, OrderedParsingKeepsMemberOrder) {
    const auto ordered = parseOrderedJson(R"({"zeta":1,"alpha":2,"mid":3})");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(dumpCompact(*ordered), R"({"zeta":1,"alpha":2,"mid":3})");
    const auto sorted = parseJson(R"({"zeta":1,"alpha":2,"mid":3})");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(dumpCompact(*sorted), R"({"alpha":2,"mid":3,"zeta":1})");
    EXPECT_EQ(getInt(*ordered, "alpha", 0), 2);

    // A repeated name keeps its first place and takes the last value, at every level.
    const auto repeated = parseOrderedJson(R"({"a":1,"b":2,"a":{"x":1,"y":2,"x":3},"c":[{"k":1,"k":[2]}]})");
    ASSERT_TRUE(repeated);
    EXPECT_EQ(dumpCompact(*repeated), R"({"a":{"x":3,"y":2},"b":2,"c":[{"k":[2]}]})");
    EXPECT_EQ(dumpCompact(*parseOrderedJson(R"([1,{"b":true,"a":null},"s",2.5,-3])")),
              R"([1,{"b":true,"a":null},"s",2.5,-3])");
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{\"a\" 1}", "{} trailing", "\"unterminated"}) {
        const auto failed = parseOrderedJson(text);
        ASSERT_FALSE(failed) << text;
        EXPECT_NE(failed.error().message.find("parse error"), std::string::npos) << failed.error().message;
    }
}

// An object of tens of thousands of members, which were each looked up among all earlier ones.
TEST(JsonParse, OrderedParsingOfManyMembersKeepsTheirOrder) {
    constexpr int kCount = 60'000;
    std::vector<std::string> names;
    std::string text = "{";
    for (int index = 0; index < kCount; ++index) {
        names.push_back("k" + std::to_string((index * 7919) % kCount));
        text += "\"" + names.back() + "\":" + std::to_string(index) + ",";
    }
    text += "\"" + names.front() + "\":-1}";  // a repeated name at the end
    const auto ordered = parseOrderedJson(text);
    ASSERT_TRUE(ordered) << ordered.error().message;
    ASSERT_EQ(ordered->size(), static_cast<std::size_t>(kCount));
    int index = 0;
    for (const auto& [name, value] : ordered->items()) {
        ASSERT_EQ(name, names[static_cast<std::size_t>(index)]);
        ASSERT_EQ(value.get<int>(), index == 0 ? -1 : index);
        ++index;
    }
}

// The values every reader below is tried on.
const Json& sample() {
    static const Json value = Json::parse(R"({
        "text": "hello", "empty": "", "yes": true, "no": false, "null": null,
        "int": 42, "negative": -7, "zero": 0, "float": 2.5, "integralFloat": 3.0,
        "big": 4294967296, "maxU64": 18446744073709551615, "minI64": -9223372036854775808,
        "huge": 1e300, "negHuge": -1e300, "twoTo63": 9223372036854775808.0,
        "array": [1, 2], "object": {"inner": 1}
    })");
    return value;
}

TEST(JsonRead, StringsBoolsAndDoublesOnlyFromTheirOwnType) {
    struct Case {
        const char* key;
        std::optional<std::string> text;
        std::optional<bool> flag;
        std::optional<double> number;
    };
    const std::vector<Case> cases = {
        {"text", "hello", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"yes", std::nullopt, true, std::nullopt},
        {"no", std::nullopt, false, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"int", std::nullopt, std::nullopt, 42.0},
        {"zero", std::nullopt, std::nullopt, 0.0},
        {"float", std::nullopt, std::nullopt, 2.5},
        {"huge", std::nullopt, std::nullopt, 1e300},
        {"array", std::nullopt, std::nullopt, std::nullopt},
        {"object", std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getString(sample(), c.key), c.text) << c.key;
        EXPECT_EQ(getBool(sample(), c.key), c.flag) << c.key;
        EXPECT_EQ(getDouble(sample(), c.key), c.number) << c.key;
    }
}

TEST(JsonRead, IntegersAreRangeCheckedAndNeverFractional) {
    struct Case {
        const char* key;
        std::optional<int> asInt32;
        std::optional<std::int64_t> asInt64;
        std::optional<std::uint32_t> asUint32;
    };
    const std::vector<Case> cases = {
        {"int", 42, 42, 42u},
        {"negative", -7, -7, std::nullopt},
        {"integralFloat", 3, 3, 3u},
        {"float", std::nullopt, std::nullopt, std::nullopt},
        {"big", std::nullopt, 4294967296, std::nullopt},
        {"maxU64", std::nullopt, std::nullopt, std::nullopt},
        {"minI64", std::nullopt, std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {"huge", std::nullopt, std::nullopt, std::nullopt},
        {"negHuge", std::nullopt, std::nullopt, std::nullopt},
        {"twoTo63", std::nullopt, std::nullopt, std::nullopt},
        {"text", std::nullopt, std::nullopt, std::nullopt},
        {"yes", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getInt(sample(), c.key), c.asInt32) << c.key;
        EXPECT_EQ(getInt<std::int64_t>(sample(), c.key), c.asInt64) << c.key;
        EXPECT_EQ(getInt<std::uint32_t>(sample(), c.key), c.asUint32) << c.key;
    }
    EXPECT_EQ(getInt<std::uint64_t>(sample(), "maxU64"), std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonRead, NonFiniteNumbersReadAsAbsent) {
    const Json object = {{"nan", std::numeric_limits<double>::quiet_NaN()},
                         {"inf", std::numeric_limits<double>::infinity()}};
    for (const char* key : {"nan", "inf"}) {
        EXPECT_FALSE(getDouble(object, key)) << key;
        EXPECT_FALSE(getInt<std::int64_t>(object, key)) << key;
    }
}

TEST(JsonRead, FallbacksApplyToMissingAndMistypedMembers) {
    EXPECT_EQ(getString(sample(), "text", "none"), "hello");
    EXPECT_EQ(getString(sample(), "int", "none"), "none");
    EXPECT_EQ(getInt(sample(), "float", -1), -1);
    EXPECT_EQ(getInt(sample(), "int", -1), 42);
    EXPECT_EQ(getInt(sample(), "big", std::int64_t{0}), 4294967296);
    EXPECT_EQ(getDouble(sample(), "text", 1.5), 1.5);
    EXPECT_TRUE(getBool(sample(), "int", true));
    EXPECT_FALSE(getBool(sample(), "no", true));
}

TEST(JsonRead, NonObjectsHaveNoMembers) {
    for (const Json& value : {Json(nullptr), Json(1), Json("text"), Json::array({1, 2})}) {
        EXPECT_EQ(findMember(value, "text"), nullptr) << value;
        EXPECT_EQ(getString(value, "text", "fallback"), "fallback") << value;
    }
}

TEST(JsonRead, ArraysAndObjectsByPointer) {
    ASSERT_NE(getArray(sample(), "array"), nullptr);
    EXPECT_EQ(getArray(sample(), "array")->size(), 2u);
    EXPECT_EQ(getArray(sample(), "object"), nullptr);
    ASSERT_NE(getObject(sample(), "object"), nullptr);
    EXPECT_EQ(getInt(*getObject(sample(), "object"), "inner", 0), 1);
    EXPECT_EQ(getObject(sample(), "array"), nullptr);
    EXPECT_EQ(getObject(sample(), "missing"), nullptr);
}

TEST(JsonDump, CompactAndPrettyNeverThrowOnInvalidUtf8) {
    const Json value = {{"b", "caf\xC3\xA9"}, {"a", "bad \xFF byte"}, {"n", {1, 2}}};
    EXPECT_EQ(dumpCompact(value), "{\"a\":\"bad \xEF\xBF\xBD byte\",\"b\":\"caf\xC3\xA9\",\"n\":[1,2]}");
    EXPECT_EQ(dumpPretty(Json{{"b", 1}, {"a", {true}}}), "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}");
}

}  // namespace
}  // namespace corvanta
