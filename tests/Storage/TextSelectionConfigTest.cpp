#include <gtest/gtest.h>

#include <unordered_set>

#include "Storage/TextSelectionConfig.h"

namespace corvanta {
namespace {

constexpr const char* kChatId = "C0C0C0C0-0000-4000-8000-000000000001";
constexpr const char* kOtherChatId = "C0C0C0C0-0000-4000-8000-000000000002";

TEST(TextSelectionConfig, NormalizedSystemToolsHasOneConfigPerScenarioInOrder) {
    const std::vector<TextSelectionSystemToolConfig> stored = {
        {kOtherChatId, TextSelectionScenario::notes, {"image", "explain"}},
        {kChatId, TextSelectionScenario::chat, {"reply", "Explain", "summarise", "reply", "image"}},
        {"C0C0C0C0-0000-4000-8000-000000000003", TextSelectionScenario::chat, {"explain"}},
    };
    const std::vector<TextSelectionSystemToolConfig> normalized = normalizedSystemTools(stored);
    ASSERT_EQ(normalized.size(), 6u);
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        EXPECT_EQ(normalized[i].scenario, kAllTextSelectionScenarios[i]);
    }
    // The first stored chat config survives with its id; unknown and repeated tools go.
    EXPECT_EQ(normalized[1].id, kChatId);
    EXPECT_EQ(normalized[1].enabledTools, (std::vector<std::string>{"reply", "image"}));
    EXPECT_EQ(normalized[5].id, kOtherChatId);
    EXPECT_EQ(normalized[5].enabledTools, (std::vector<std::string>{"image", "explain"}));
    // Missing scenarios get their defaults under new ids.
    EXPECT_EQ(normalized[2].enabledTools, (std::vector<std::string>{"reply", "rewrite", "translate"}));
    EXPECT_EQ(normalized[0].enabledTools, (std::vector<std::string>{"explain", "rewrite", "translate"}));
    EXPECT_NE(normalized[0].id, normalized[3].id);

    // Normalising again changes nothing.
    EXPECT_EQ(normalizedSystemTools(normalized), normalized);
}

TEST(TextSelectionConfig, ScenarioAndActionNames) {
    EXPECT_EQ(textSelectionScenarioFromRawValue("browser"), TextSelectionScenario::browser);
    EXPECT_FALSE(textSelectionScenarioFromRawValue("Browser"));
    EXPECT_EQ(displayName(TextSelectionScenario::email, true), "Email");
    EXPECT_EQ(displayName(TextSelectionScenario::email, false), "邮件");
    EXPECT_EQ(textSelectionPresetActionFromRawValue("translate"), TextSelectionPresetAction::translate);
    EXPECT_FALSE(textSelectionPresetActionFromRawValue("translate "));
    EXPECT_FALSE(textSelectionPresetActionFromRawValue("Explain"));
}

TEST(TextSelectionConfig, BadgeTextIsTheFirstTwoCharactersOfTheTrimmedSymbol) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"  AI tool ", "AI"},
        {"👨‍👩‍👧✨x", "👨‍👩‍👧✨"},
        {"é", "é"},
        {"X", "X"},
        {" \n\t", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [symbol, expected] : cases) {
        TextSelectionToolboxItem item;
        item.badgeSymbol = symbol;
        EXPECT_EQ(item.badgeText(), expected) << symbol;
    }
}

TEST(TextSelectionConfig, ToolEqualityAndHashSeeEveryField) {
    const TextSelectionToolboxItem base{kChatId, "Summarise", "S", "Sum up {{text}}", {"a", "b"}, false};
    std::vector<TextSelectionToolboxItem> variants(6, base);
    variants[0].id = kOtherChatId;
    variants[1].title = "Summarize";
    variants[2].badgeSymbol = "T";
    variants[3].prompt = "Sum up";
    variants[4].tags = {"ab"};
    variants[5].useProfileStyle = true;

    std::unordered_set<std::size_t> hashes = {hashValue(base)};
    for (const TextSelectionToolboxItem& variant : variants) {
        EXPECT_NE(variant, base);
        hashes.insert(std::hash<TextSelectionToolboxItem>{}(variant));
    }
    EXPECT_EQ(hashes.size(), 7u);
    EXPECT_EQ(hashValue(TextSelectionToolboxItem(base)), hashValue(base));
}

TEST(TextSelectionConfig, RecordsRoundTripThroughJSON) {
    const TextSelectionToolboxItem item{kChatId, "T", "B", "P", {"x"}, true};
    const TextSelectionCustomToolConfig custom{kOtherChatId, TextSelectionScenario::code, {kChatId}};
    const TextSelectionSystemToolConfig system{kOtherChatId, TextSelectionScenario::notes, {"image"}};
    const TextSelectionPresetOverride override_{"explain", "Why", "Explain", false};
    EXPECT_EQ(textSelectionToolboxItemFromJSON(toJSON(item)), item);
    EXPECT_EQ(textSelectionCustomToolConfigFromJSON(toJSON(custom)), custom);
    EXPECT_EQ(textSelectionSystemToolConfigFromJSON(toJSON(system)), system);
    EXPECT_EQ(textSelectionPresetOverrideFromJSON(toJSON(override_)), override_);
    EXPECT_EQ(toJSON(custom)["scenario"], "code");
}

}  // namespace
}  // namespace corvanta
