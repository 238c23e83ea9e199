#include <gtest/gtest.h>

#include <unordered_set>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Storage/StorageManager.h"
#include "Storage/TextSelectionConfig.h"
#include "support/TempDir.h"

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

namespace corvanta {
namespace {

using testing::TempDir;

constexpr const char* kToolA = "A0A0A0A0-0000-4000-8000-00000000000A";
constexpr const char* kToolB = "B0B0B0B0-0000-4000-8000-00000000000B";
constexpr const char* kToolC = "C1C1C1C1-0000-4000-8000-00000000000C";

TextSelectionToolboxItem tool(const char* id) { return TextSelectionToolboxItem{id, id, "", "", {}, false}; }

TEST(TextSelectionPresetActions, DefaultsPerScenario) {
    using A = TextSelectionPresetAction;
    using S = TextSelectionScenario;
    const std::pair<S, std::vector<A>> cases[] = {
        {S::general, {A::explain, A::rewrite, A::translate, A::reply}},
        {S::chat, {A::reply, A::rewrite, A::translate, A::explain, A::image}},
        {S::email, {A::reply, A::rewrite, A::translate, A::explain}},
        {S::code, {A::explain, A::rewrite, A::translate, A::reply}},
        {S::browser, {A::explain, A::rewrite, A::translate, A::reply}},
        {S::notes, {A::explain, A::rewrite, A::translate, A::reply, A::image}},
    };
    for (const auto& [scenario, actions] : cases) EXPECT_EQ(defaultPresetActions(scenario), actions) << rawValue(scenario);
}

TEST(TextSelectionCustomTools, NormalizationCases) {
    using S = TextSelectionScenario;
    const std::vector<TextSelectionToolboxItem> twoTools = {tool(kToolA), tool(kToolB)};
    const std::vector<std::string> both = {kToolA, kToolB};

    // Nothing stored: six new configurations enabling every tool in list order.
    const auto fresh = normalizedCustomToolConfigs({}, twoTools);
    ASSERT_EQ(fresh.size(), 6u);
    std::unordered_set<std::string> ids;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(fresh[i].scenario, kAllTextSelectionScenarios[i]);
        EXPECT_EQ(fresh[i].enabledToolIDs, both);
        EXPECT_TRUE(parseUuid(fresh[i].id));
        ids.insert(fresh[i].id);
    }
    EXPECT_EQ(ids.size(), 6u);

    // No tools: stored ids kept, every list empty.
    const auto stored = defaultCustomToolConfigs();
    const auto noTools = normalizedCustomToolConfigs(stored, {});
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(noTools[i].id, stored[i].id);
        EXPECT_TRUE(noTools[i].enabledToolIDs.empty());
    }

    // Two email configurations: the first survives with its id. Stored order B, A, a deleted tool
    // and a repeat become A, B in list order.
    const std::vector<TextSelectionCustomToolConfig> messy = {
        {"E1", S::email, {kToolB, kToolC, kToolA, kToolB}},
        {"E2", S::email, {}},
        {"N1", S::notes, {kToolC}},
    };
    const auto tidy = normalizedCustomToolConfigs(messy, twoTools);
    EXPECT_EQ(tidy[2].id, "E1");
    EXPECT_EQ(tidy[2].enabledToolIDs, both);
    EXPECT_EQ(tidy[5].id, "N1");
    EXPECT_TRUE(tidy[5].enabledToolIDs.empty());
    EXPECT_EQ(tidy[0].enabledToolIDs, both);  // missing scenario: all enabled
    // Normalizing again changes nothing.
    EXPECT_EQ(normalizedCustomToolConfigs(tidy, twoTools), tidy);
}

class ToolManagerStorageTest : public ::testing::Test {
protected:
    ToolManagerStorageTest() {
        changes = storage.subscribeChanges([this] { ++changeCount; });
    }

    // Whether a save reached the defaults file once the debounce ran. The write happens on a
    // worker, which a loaded machine may start late: the wait ends as soon as the file is there.
    bool saved() {
        loop.advance(std::chrono::seconds(2));
        return loop.runUntil([&] { return std::filesystem::exists(storage.paths().defaultsFile()); },
                             std::chrono::seconds(10));
    }

    // Whether a save is waiting for its delay: the debounce's timer is the loop's only job left
    // once what is due has run.
    bool saveScheduled() {
        loop.runUntilIdle();
        return loop.pendingCount() > 0;
    }

    void store(std::vector<TextSelectionToolboxItem> tools, std::vector<TextSelectionCustomToolConfig> configs) {
        storage.updateSettings([&](AppSettings& s) {
            s.textSelectionCustomTools = std::move(tools);
            s.textSelectionCustomToolConfigs = std::move(configs);
        });
        changeCount = 0;
    }

    const std::vector<TextSelectionCustomToolConfig>& configs() const {
        return storage.settings().textSelectionCustomToolConfigs;
    }

    TempDir folder;
    ManualMainLoop loop;
    StorageManager storage{StorageManager::Dependencies{StoragePaths::underBases(folder / "config", folder / "data"),
                                                        loop, nullptr, nullptr}};
    Subscription changes;
    int changeCount = 0;
};

TEST_F(ToolManagerStorageTest, SyncOfNormalizedConfigsNeitherPublishesNorSaves) {
    const std::vector<TextSelectionToolboxItem> tools = {tool(kToolA)};
    store(tools, normalizedCustomToolConfigs({}, tools));
    syncCustomToolConfigs(storage);
    EXPECT_EQ(changeCount, 0);
    EXPECT_FALSE(saveScheduled());
}

TEST_F(ToolManagerStorageTest, SyncRepairsAndSaves) {
    const std::vector<TextSelectionToolboxItem> tools = {tool(kToolA), tool(kToolB)};
    store(tools, {{"G", TextSelectionScenario::general, {kToolB, kToolA}}});
    syncCustomToolConfigs(storage);
    EXPECT_EQ(changeCount, 1);
    ASSERT_EQ(configs().size(), 6u);
    EXPECT_EQ(configs()[0].id, "G");
    EXPECT_EQ(configs()[0].enabledToolIDs, (std::vector<std::string>{kToolA, kToolB}));
    EXPECT_TRUE(saveScheduled());
    EXPECT_TRUE(saved());
}

TEST_F(ToolManagerStorageTest, EditedToolListsReachEveryScenario) {
    const std::vector<TextSelectionToolboxItem> ab = {tool(kToolA), tool(kToolB)};
    auto start = normalizedCustomToolConfigs({}, ab);
    start[1].enabledToolIDs.clear();              // chat: everything switched off
    start[2].enabledToolIDs = {kToolB};           // email: only B
    store(ab, start);

    // Adding C: enabled everywhere, also where the user had switched every tool off.
    applyCustomTools(storage, {tool(kToolA), tool(kToolB), tool(kToolC)});
    EXPECT_EQ(changeCount, 2);  // tools, then configurations
    EXPECT_EQ(storage.settings().textSelectionCustomTools.size(), 3u);
    EXPECT_EQ(configs()[0].enabledToolIDs, (std::vector<std::string>{kToolA, kToolB, kToolC}));
    EXPECT_EQ(configs()[1].enabledToolIDs, (std::vector<std::string>{kToolC}));
    EXPECT_EQ(configs()[2].enabledToolIDs, (std::vector<std::string>{kToolB, kToolC}));
    EXPECT_EQ(configs()[1].id, start[1].id);

    // Reordering: every list follows the new order, nothing new is enabled.
    applyCustomTools(storage, {tool(kToolC), tool(kToolB), tool(kToolA)});
    EXPECT_EQ(configs()[0].enabledToolIDs, (std::vector<std::string>{kToolC, kToolB, kToolA}));
    EXPECT_EQ(configs()[1].enabledToolIDs, (std::vector<std::string>{kToolC}));
    EXPECT_EQ(configs()[2].enabledToolIDs, (std::vector<std::string>{kToolC, kToolB}));

    // Deleting B: gone from every scenario.
    applyCustomTools(storage, {tool(kToolC), tool(kToolA)});
    for (const TextSelectionCustomToolConfig& config : configs())
        EXPECT_EQ(std::count(config.enabledToolIDs.begin(), config.enabledToolIDs.end(), kToolB), 0);
    EXPECT_EQ(configs()[2].enabledToolIDs, (std::vector<std::string>{kToolC}));
    EXPECT_TRUE(saved());
}

}  // namespace
}  // namespace corvanta
