#include <gtest/gtest.h>

#include <unordered_set>

#include "TextSelection/ActionRequest.h"
#include "TextSelection/PanelPlacement.h"
#include "TextSelection/ToolboxActions.h"

namespace corvanta {
namespace {

using Preset = TextSelectionPresetAction;

TextSelectionToolboxItem tool(std::string id, std::string title, std::string prompt, bool profile = false) {
    return {std::move(id), std::move(title), "", std::move(prompt), {}, profile};
}

std::vector<std::string> ids(const std::vector<TextSelectionAction>& actions) {
    std::vector<std::string> result;
    for (const auto& action : actions) result.push_back(action.id());
    return result;
}

TEST(TextSelectionActionTest, TitlesPromptsAndIdentityFollowOverridesAndTools) {
    const TextSelectionPresetOverride blank{"explain", "  \n ", " \n", true};
    const TextSelectionPresetOverride padded{"explain", "  Clarify ", " Say it plainly. ", false};
    const auto plain = TextSelectionAction::preset(Preset::explain);
    const auto withBlank = TextSelectionAction::preset(Preset::explain, blank);
    const auto withPadded = TextSelectionAction::preset(Preset::explain, padded);
    EXPECT_EQ(withBlank.title(true), "Explain");
    EXPECT_EQ(withBlank.prompt(false), "请简明解释选中的文本。");
    EXPECT_EQ(withPadded.title(true), "Clarify");
    EXPECT_EQ(withPadded.prompt(true), "Say it plainly.");
    EXPECT_EQ(plain.id(), "preset.explain");
    EXPECT_EQ(withPadded.id(), plain.id());
    EXPECT_NE(withPadded, plain);
    auto disabled = padded;
    disabled.enabled = true;
    EXPECT_NE(TextSelectionAction::preset(Preset::explain, disabled), withPadded);
    EXPECT_NE(hashValue(TextSelectionAction::preset(Preset::explain, disabled)), hashValue(withPadded));

    const auto untitled = TextSelectionAction::custom(tool("11111111-1111-1111-1111-111111111111", "  ", ""));
    EXPECT_EQ(untitled.title(true), "Custom");
    EXPECT_EQ(untitled.title(false), "自定义");
    EXPECT_EQ(untitled.prompt(true), "");
    EXPECT_EQ(untitled.symbolName(), "sparkles");
    const auto renamed = TextSelectionAction::custom(tool("11111111-1111-1111-1111-111111111111", "Other", "x"));
    EXPECT_EQ(renamed.id(), untitled.id());
    EXPECT_NE(renamed, untitled);
    const std::unordered_set<TextSelectionAction> set{plain, withPadded, untitled, renamed, plain};
    EXPECT_EQ(set.size(), 4u);

    EXPECT_FALSE(textSelectionPresetActionFromRawValue("Explain"));
    EXPECT_FALSE(textSelectionPresetActionFromRawValue("translate "));
}

struct ScenarioCase {
    const char* name;
    std::optional<std::string> sceneName;
    std::optional<std::string> bundle;
    std::optional<std::string> format;
    std::optional<std::vector<std::string>> requiredFields;
    TextSelectionScenario expected;
};

TEST(ToolboxActionsTest, RecognisesTheScenario) {
    using S = TextSelectionScenario;
    const std::vector<ScenarioCase> cases = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, S::general},
        {"chat scene in a mail application", "Team chat", "com.apple.mail", std::nullopt, std::nullopt, S::email},
        {"code editor", std::nullopt, "com.microsoft.VSCode", std::nullopt, std::nullopt, S::code},
        {"code format in any case", "Writing", "org.example", "CoDe", std::nullopt, S::code},
        {"greeting field in a browser", "Web", "firefox", std::nullopt, std::vector<std::string>{"greeting"}, S::email},
        {"capital Greeting does not count", "Web", "firefox", std::nullopt, std::vector<std::string>{"Greeting"},
         S::browser},
        {"notes", std::nullopt, "obsidian", std::nullopt, std::nullopt, S::notes},
        {"chat client", std::nullopt, "Slack", std::nullopt, std::nullopt, S::chat},
    };
    for (const auto& c : cases) {
        std::optional<SceneCandidate> candidate;
        if (c.sceneName || c.format || c.requiredFields) {
            candidate = SceneCandidate{};
            candidate->sceneName = c.sceneName.value_or("");
            candidate->config.outputContract.format = c.format;
            candidate->config.outputContract.requiredFields = c.requiredFields;
        }
        std::optional<CapturedContext> context;
        if (c.bundle) {
            context = CapturedContext{};
            context->appBundleID = c.bundle;
        }
        EXPECT_EQ(selectionScenario(candidate, context), c.expected) << c.name;
    }
}

struct ListCase {
    const char* name;
    std::optional<std::string> bundle;
    std::optional<std::string> title;
    std::vector<TextSelectionSystemToolConfig> systemTools;  // empty: nothing stored
    std::vector<std::string> expected;
};

TEST(ToolboxActionsTest, ListsThePresetsOfTheScenarioWithReplyFirstInConversations) {
    using S = TextSelectionScenario;
    const std::vector<std::string> all = {"explain", "rewrite", "translate", "reply", "image"};
    const std::vector<ListCase> cases = {
        {"general fallback", std::nullopt, std::nullopt, {}, {"preset.explain", "preset.rewrite", "preset.translate"}},
        {"general with all five: no image", std::nullopt, std::nullopt, {{"g", S::general, all}},
         {"preset.explain", "preset.rewrite", "preset.translate", "preset.reply"}},
        {"tweet in the title moves reply first", std::nullopt, "a tweet by someone", {{"g", S::general, all}},
         {"preset.reply", "preset.explain", "preset.rewrite", "preset.translate"}},
        {"browser on a social page", "google-chrome", "Home / X", {{"b", S::browser, all}},
         {"preset.reply", "preset.explain", "preset.rewrite", "preset.translate"}},
        {"same title outside a browser", "gedit", "Home / X", {{"g", S::general, all}},
         {"preset.explain", "preset.rewrite", "preset.translate", "preset.reply"}},
        {"unknown and repeated ids ignored", std::nullopt, std::nullopt,
         {{"g", S::general, {"translate", "bogus", "explain", "explain"}}}, {"preset.explain", "preset.translate"}},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.textSelectionSystemTools = c.systemTools;
        CapturedContext context;
        context.appBundleID = c.bundle;
        context.windowTitle = c.title;
        EXPECT_EQ(ids(availableSelectionActions(std::nullopt, context, settings)), c.expected) << c.name;
    }
}

TEST(ToolboxActionsTest, AppendsCustomToolsPerScenarioWithoutDuplicatesUpToNine) {
    AppSettings settings;
    settings.textSelectionSystemTools = {};
    for (int i = 0; i < 10; ++i) {
        settings.textSelectionCustomTools.push_back(
            tool("00000000-0000-0000-0000-00000000000" + std::to_string(i), "T" + std::to_string(i), "Do {text}"));
    }
    settings.textSelectionCustomToolConfigs = {};
    // Three presets (the general fallback) and the first six of ten tools.
    const auto capped = availableSelectionActions(std::nullopt, std::nullopt, settings);
    ASSERT_EQ(capped.size(), 9u);
    EXPECT_EQ(capped[3].id(), settings.textSelectionCustomTools[0].id);
    EXPECT_EQ(capped[8].id(), settings.textSelectionCustomTools[5].id);

    const std::string a = "aaaaaaaa-0000-0000-0000-000000000000";
    const std::string b = "bbbbbbbb-0000-0000-0000-000000000000";
    settings.textSelectionCustomTools = {tool(a, "A", "Use A"), tool(b, "Blank", " \n "), tool(a, "A again", "x")};
    settings.textSelectionCustomToolConfigs = {{"c", TextSelectionScenario::chat, {a}},
                                               {"d", TextSelectionScenario::code, {}}};
    CapturedContext code;
    code.appBundleID = "com.microsoft.vscode";
    CapturedContext chat;
    chat.appBundleID = "slack";
    EXPECT_EQ(ids(enabledCustomActions(TextSelectionScenario::code, settings)), std::vector<std::string>{});
    EXPECT_EQ(ids(enabledCustomActions(TextSelectionScenario::chat, settings)), (std::vector<std::string>{a, a}));
    EXPECT_EQ(ids(enabledCustomActions(TextSelectionScenario::general, settings)), (std::vector<std::string>{a, a}));
    const auto merged = availableSelectionActions(std::nullopt, chat, settings);
    EXPECT_EQ(std::count_if(merged.begin(), merged.end(), [&](const auto& action) { return action.id() == a; }), 1);
    EXPECT_EQ(merged.front().id(), "preset.reply");
}

AppSettings languageSettings(std::string language, std::string target = "system") {
    AppSettings settings;
    settings.followSystemLanguage = false;
    settings.appLanguage = std::move(language);
    settings.textSelectionTranslateTarget = std::move(target);
    return settings;
}

TEST(ActionRequestTest, BuildsInputInstructionAndPersonaPerActionKindAndLanguage) {
    const std::string id = "cccccccc-0000-0000-0000-000000000000";
    struct Case {
        const char* name;
        TextSelectionAction action;
        AppSettings settings;
        ActionRequestParts expected;
    };
    const std::vector<Case> cases = {
        {"explain, English", TextSelectionAction::preset(Preset::explain), languageSettings("en"),
         {"Explain the selected text clearly and briefly.", std::nullopt, true}},
        {"explain, Simplified Chinese", TextSelectionAction::preset(Preset::explain), languageSettings("zh"),
         {"请简明解释选中的文本。\nRespond in Simplified Chinese.", std::nullopt, true}},
        {"explain, Japanese interface gets English texts", TextSelectionAction::preset(Preset::explain),
         languageSettings("ja"), {"Explain the selected text clearly and briefly.\nRespond in Japanese.", std::nullopt, true}},
        {"translate to Japanese, never a language line", TextSelectionAction::preset(Preset::translate),
         languageSettings("zh", "ja"),
         {"Translate the selected text into Japanese. Output only the translation.", std::nullopt, true}},
        {"translate with an override prompt",
         TextSelectionAction::preset(Preset::translate, TextSelectionPresetOverride{"translate", "", " Keep names. ", true}),
         languageSettings("en", "fr"),
         {"Translate the selected text into French. Output only the translation.\nKeep names.", std::nullopt, true}},
        {"tool with {text}", TextSelectionAction::custom(tool(id, "T", " Summarise: {text} ")), languageSettings("en"),
         {"Summarise: the words", std::nullopt, false}},
        {"tool with {{text}}", TextSelectionAction::custom(tool(id, "T", "Q: {{text}}?", true)), languageSettings("en"),
         {"Q: the words?", std::nullopt, true}},
        {"tool without placeholder, Korean", TextSelectionAction::custom(tool(id, "T", " Make it formal. ")),
         languageSettings("ko"), {"  the words ", "Make it formal.\nRespond in Korean.", false}},
        {"blank tool", TextSelectionAction::custom(tool(id, "T", "  ")), languageSettings("es"),
         {"the words\nRespond in Spanish.", std::nullopt, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actionRequestParts(c.action, "  the words ", c.settings), c.expected) << c.name;
    }
}

struct PlacementCase {
    const char* name;
    QPointF anchor;
    std::optional<QRectF> caret;
    std::optional<QPointF> locked;
    QSizeF size;
    QPointF expected;
};

TEST(PanelPlacementTest, PlacesByCaretOrAnchorOnTheScreenThatHoldsTheAnchor) {
    // A 1920 x 1080 primary with a 30-point top bar, and a shorter 1280 x 800 screen to its right,
    // 100 points lower.
    const std::vector<ScreenInfo> screens = {{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050), 1.0},
                                             {QRect(1920, 100, 1280, 800), QRect(1920, 100, 1280, 800), 2.0}};
    const QSizeF panel(320, 210);
    const std::vector<PlacementCase> cases = {
        {"below the caret", {500, 500}, QRectF(400, 300, 2, 18), std::nullopt, panel, {406, 328}},
        {"below the pointer without a caret", {500, 500}, std::nullopt, std::nullopt, panel, {508, 510}},
        {"second screen", {2000, 300}, std::nullopt, std::nullopt, panel, {2008, 310}},
        {"anchor outside every screen uses the primary", {-50, -50}, std::nullopt, std::nullopt, panel, {12, 42}},
        {"pointer near the right edge", {1915, 500}, std::nullopt, std::nullopt, panel, {1920 - 332, 510}},
        {"caret at the bottom covers the text", {500, 1070}, QRectF(500, 1060, 2, 18), std::nullopt, panel,
         {506, 1080 - 210 - 12}},
        {"bottom of the shorter screen", {2500, 880}, std::nullopt, std::nullopt, panel, {2508, 900 - 222}},
        {"kept origin is re-clamped", {500, 500}, QRectF(1, 1, 1, 1), QPointF(700, 1000), QSizeF(320, 400),
         {700, 1080 - 412}},
        {"too tall: the top margin wins", {500, 500}, std::nullopt, std::nullopt, QSizeF(320, 2000), {508, 42}},
    };
    for (const auto& c : cases) {
        const auto origin = panelOrigin(screens, c.anchor, c.caret, c.locked, c.size);
        ASSERT_TRUE(origin) << c.name;
        EXPECT_EQ(*origin, c.expected) << c.name;
    }
    EXPECT_FALSE(panelOrigin({}, {0, 0}, std::nullopt, std::nullopt, panel));
}

TEST(PanelPlacementTest, DevicePixelsBecomeLogicalOnTheirOwnScreen) {
    const std::vector<ScreenInfo> screens = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.0},
                                             {QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 800), 2.0}};
    EXPECT_EQ(logicalFromDevice(screens, QPointF(100, 100)), QPointF(100, 100));
    EXPECT_EQ(logicalFromDevice(screens, QPointF(1920 + 400, 600)), QPointF(1920 + 200, 300));
    EXPECT_EQ(logicalFromDevice(screens, QRectF(1920 + 400, 600, 40, 20)), QRectF(1920 + 200, 300, 20, 10));
}

}  // namespace
}  // namespace corvanta
