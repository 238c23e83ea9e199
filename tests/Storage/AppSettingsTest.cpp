#include <gtest/gtest.h>

#include "Platform/HotkeyConfig.h"
#include "SettingsTestSupport.h"
#include "Storage/AppSettings.h"
#include "Storage/Personas.h"

namespace corvanta {
namespace {

using testing::referenceDate;
namespace mod = hotkey_modifier;

constexpr const char* kRoleA = "11111111-1111-4111-8111-111111111111";
constexpr const char* kToolA = "22222222-2222-4222-8222-222222222222";

// A record in which every field differs from its default.
AppSettings makeNonDefaultSettings() {
    AppSettings s;
    s.enableAI = false;
    s.enableHistory = false;
    s.enableLocalLearning = false;
    s.enableProfileLearning = false;
    s.enableAgentic = true;
    s.enableImagePromptEnhancement = true;
    s.aiTimeout = 12.5;
    s.maxHistoryEntries = 55;
    s.soundEffectsEnabled = false;
    s.shareImprovements = true;
    s.hasSeenPermissionsGuide = true;

    s.appLanguage = AppSettings::defaultSettings().appLanguage == "ko" ? "es" : "ko";
    s.followSystemLanguage = false;
    s.dashboardThemeStyle = "noir";
    s.visionModelPreference = "quality";

    s.screenshotMode = "fullScreen";
    s.screenshotQuality = 0.35;
    s.maxScreenshotWidth = 1280;

    s.toggleHotkey = {12, mod::command};
    s.toggleHotkeyEnabled = false;
    s.textSelectionHotkey = {13, mod::option};
    s.textSelectionHotkeyEnabled = false;
    s.voiceHotkey = {0, mod::shift | mod::option};
    s.voiceHotkeyEnabled = false;
    s.voiceDictationHotkey = {0, mod::function};
    s.voiceDictationHotkeyEnabled = false;
    s.cancelHotkey = {51, mod::control};
    s.cancelHotkeyEnabled = false;
    s.autoReplyHotkey = {15, mod::command | mod::shift};
    s.autoReplyHotkeyEnabled = false;
    s.toggleAllHotkeysHotkey = {41, mod::command};
    s.toggleAllHotkeysHotkeyEnabled = false;
    s.dashboardHotkey = {44, mod::option};
    s.dashboardHotkeyEnabled = false;
    s.videoHotkey = {9, mod::command | mod::capsLock};
    s.videoHotkeyEnabled = true;
    s.floatingInputHotkey = {3, mod::control | mod::option};
    s.floatingInputHotkeyEnabled = true;
    s.immersiveHotkey = {35, mod::command};
    s.immersiveHotkeyEnabled = false;
    s.immersiveScreenshotHotkey = {2, mod::command};
    s.immersiveScreenshotHotkeyEnabled = false;
    s.voiceDictationFnLongPressEnabled = true;
    s.hotkeysEnabled = false;

    s.voiceInputSilenceTimeoutSeconds = 2.5;
    s.voiceDictationSilenceTimeoutSeconds = 0;
    s.voiceDictationCorrectionEnabled = false;
    s.voiceDictationFormattingEnabled = false;
    s.voiceDictationPolishEnabled = true;
    s.voiceDictationPreference = "quality";

    s.textInputImageTriggers = {"paint me", "user:draw"};
    s.textInputEditTriggers = {"touch up"};
    s.voiceInputImageTriggers = {};
    s.voiceInputEditTriggers = {"修改", "user:改"};

    s.enableCustomPollinations = true;
    s.pollinationsBaseURL = "https://gen.example.test";
    s.pollinationsImageModel = "flux";
    s.pollinationsVisionModel = "openai-large";
    s.enableOpenAI = true;
    s.openAITextModel = "gpt-4o";
    s.openAIImageModel = "dall-e-3";
    s.enableGemini = true;
    s.geminiTextModel = "gemini-2.0-flash";
    s.geminiImageModel = "imagen";
    s.enableOpenRouter = true;
    s.openRouterModel = "meta/llama";
    s.enableOllamaVision = true;
    s.ollamaMode = "local";
    s.ollamaCloudModel = "qwen3";
    s.ollamaLocalModel = "llava";
    s.ollamaLocalEndpoint = "http://127.0.0.1:9999/api/chat";
    s.enableNvidiaLocal = true;
    s.nvidiaModel = "nemotron";
    s.enableNvidiaThink = true;
    s.enableMCP = true;
    s.mcpServers = "https://mcp.example.test";

    s.adaptiveSystemPrompt = "Prefers short answers.";
    s.adaptiveSystemPromptUpdatedAt = referenceDate(700'000'000);
    s.cloneApiBaseURL = "http://127.0.0.1:3002";
    s.cloneRoles = {CloneRole{kRoleA, "Writer", "You write.", "Plain", referenceDate(700'000'100)}};
    s.activeCloneRoleId = kRoleA;
    s.cloneSystemPrompt = "You write.";
    s.cloneLanguageStyle = "Plain";
    s.cloneLanguageStyleUpdatedAt = referenceDate(700'000'100);

    s.userDisplayName = "Ada";
    s.userAvatarData = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
    s.userLoggedIn = true;
    s.supabaseUserId = "user-1";
    s.supabaseUserEmail = "ada@example.test";
    s.supabaseAccessToken = "access";
    s.supabaseRefreshToken = "refresh";
    s.supabaseTokenExpiresAt = referenceDate(700'003'600.5);

    s.inputHudUsesThemeDefaults = false;
    s.inputHudBackgroundColorHex = "#000000FF";
    s.inputHudTextColorHex = "#FFFFFF";
    s.inputHudGlowColorHex = "#00FF00";
    s.inputHudBackgroundImagePath = "input-hud-background-1.png";
    s.inputHudScale = 2.4;
    s.inputHudSymbolMode = "image";
    s.inputHudSymbolText = "✨";
    s.inputHudSymbolImagePath = "input-hud-symbol-1.gif";
    s.inputHudTextReady = "Go";
    s.inputHudTextTyping = "Typing";
    s.inputHudTextListening = "Ears";
    s.inputHudTextCapturing = "Snap";
    s.inputHudTextThinking = "Hmm";
    s.inputHudTextAutoReply = "Reply";
    s.inputHudTextVideoVision = "Watching";
    s.inputHudTextDone = "Yay";
    s.inputHudTextError = "Oops";
    s.inputHudTextRefining = "Polish";
    s.inputHudTextPreview = "Peek";

    s.textSelectionEnabled = false;
    s.textSelectionPanelOpacity = 0.8;
    s.textSelectionAutoCopyEnabled = true;
    s.textSelectionAutoDismissEnabled = false;
    s.textSelectionAutoDismissSeconds = 7;
    s.textSelectionTranslateTarget = "ja";
    s.textSelectionCustomTools = {
        TextSelectionToolboxItem{kToolA, "Summarise", "📝", "Summarise {{text}}", {"short", "work"}, true}};
    s.textSelectionCustomToolConfigs = {
        TextSelectionCustomToolConfig{"33333333-3333-4333-8333-333333333333", TextSelectionScenario::email, {kToolA}}};
    s.textSelectionSystemTools = {TextSelectionSystemToolConfig{"44444444-4444-4444-8444-444444444444",
                                                                TextSelectionScenario::code, {"explain"}}};
    s.textSelectionPresetOverrides = {TextSelectionPresetOverride{"preset.explain", "Why?", "Explain it", false}};

    s.immersiveAutoSendScreenshot = true;
    s.immersiveBackgroundOpacity = 3.0;

    s.notchIslandEnabled = true;
    s.notchAssistantEnabled = false;
    s.notchHotkeysEnabled = false;
    s.notchQuickFilesEnabled = false;
    s.notchNotesEnabled = false;
    s.notchHistoryEnabled = false;
    s.notchGalleryEnabled = false;
    s.notchPetEnabled = false;
    s.notchIslandOpacity = 0.4;
    s.notchNotesAutoSyncEnabled = true;
    s.notchQuickFilePaths = {"/home/ada/report.pdf"};
    s.notchBackgroundImagePath = "notch-background.png";

    s.coworkWorkspacePath = "~/Work";
    s.coworkWorkspaceBookmark = std::string("path\0dev\0ino", 12);
    s.shadowEnableFileRead = false;
    s.shadowEnableFileWrite = false;
    s.shadowEnableFileOrganize = false;
    s.shadowEnableImageAnalysis = false;
    s.shadowEnableImageEdit = false;
    s.shadowEnableImageSearch = false;
    s.shadowEnableWebSearch = false;
    s.shadowEnableConversions = false;
    s.shadowEnableTerminal = false;
    s.shadowEnableBackups = false;
    return s;
}

TEST(AppSettingsCoding, EveryFieldSurvivesTheRoundTrip) {
    const AppSettings original = makeNonDefaultSettings();
    const Json encoded = toJSON(original);

    // The fixture really changes every member: no encoded member equals its default encoding.
    const Json defaults = toJSON(AppSettings::defaultSettings());
    for (const auto& [key, value] : encoded.items()) {
        EXPECT_FALSE(defaults.contains(key) && defaults[key] == value) << key << " is at its default";
    }
    for (const auto& [key, value] : defaults.items()) {
        EXPECT_TRUE(encoded.contains(key)) << key << " is missing from the encoded record";
    }

    EXPECT_EQ(appSettingsFromJSON(encoded), original);
    // Through text, as the defaults file stores it.
    EXPECT_EQ(appSettingsFromJSON(Json::parse(encoded.dump())), original);
}

TEST(AppSettingsCoding, EmptyObjectAndNonObjectsDecodeToTheDefaults) {
    EXPECT_EQ(appSettingsFromJSON(Json::object()), AppSettings::defaultSettings());
    EXPECT_EQ(appSettingsFromJSON(Json()), AppSettings::defaultSettings());
    EXPECT_EQ(appSettingsFromJSON(Json::array({1, 2})), AppSettings::defaultSettings());
    EXPECT_EQ(appSettingsFromJSON("ostaveil"), AppSettings::defaultSettings());
}

TEST(AppSettingsCoding, StatedDefaults) {
    const Json decoded = toJSON(appSettingsFromJSON(Json::object()));
    const auto hotkey = [](int keyCode, std::uint64_t modifiers) {
        return Json{{"keyCode", keyCode}, {"modifiersRaw", modifiers}};
    };
    const std::vector<std::pair<const char*, Json>> cases = {
        {"enableAI", true},
        {"enableHistory", true},
        {"enableLocalLearning", true},
        {"enableAgentic", false},
        {"enableImagePromptEnhancement", false},
        {"aiTimeout", 30.0},
        {"maxHistoryEntries", 20},
        {"soundEffectsEnabled", true},
        {"shareImprovements", false},
        {"hasSeenPermissionsGuide", false},
        {"followSystemLanguage", true},
        {"dashboardThemeStyle", "mist"},
        {"visionModelPreference", "speed"},
        {"toggleHotkey", hotkey(50, 0)},
        {"textSelectionHotkey", hotkey(17, 0x1A0000)},
        {"voiceHotkey", hotkey(0, 0xC0000)},
        {"voiceDictationHotkey", hotkey(0, 0x60000)},
        {"cancelHotkey", hotkey(53, 0)},
        {"autoReplyHotkey", hotkey(0, 0x1A0000)},
        {"toggleAllHotkeysHotkey", hotkey(40, 0x1A0000)},
        {"dashboardHotkey", hotkey(43, 0x100000)},
        {"immersiveHotkey", hotkey(34, 0x1A0000)},
        {"immersiveScreenshotHotkey", hotkey(1, 0x1A0000)},
        {"toggleHotkeyEnabled", true},
        {"immersiveScreenshotHotkeyEnabled", true},
        {"voiceDictationFnLongPressEnabled", false},
        {"hotkeysEnabled", true},
        {"voiceInputSilenceTimeoutSeconds", 1.0},
        {"voiceDictationSilenceTimeoutSeconds", 1.0},
        {"voiceDictationCorrectionEnabled", true},
        {"voiceDictationFormattingEnabled", true},
        {"voiceDictationPolishEnabled", false},
        {"voiceDictationPreference", "speed"},
        {"enableOpenAI", false},
        {"openAITextModel", "gpt-5.2"},
        {"openAIImageModel", "gpt-image-1.5"},
        {"geminiTextModel", "gemini-3-pro-preview"},
        {"geminiImageModel", "gemini-3-pro-image-preview"},
        {"openRouterModel", "google/gemini-3-pro-image-preview"},
        {"ollamaMode", "cloud"},
        {"ollamaCloudModel", ""},
        {"ollamaLocalModel", "genmini-3-flash-preview"},
        {"ollamaLocalEndpoint", "http://localhost:11434/api/chat"},
        {"enableCustomPollinations", false},
        {"enableNvidiaThink", false},
        {"enableMCP", false},
        {"mcpServers", ""},
        {"userDisplayName", "Corvanta User"},
        {"userLoggedIn", false},
        {"supabaseAccessToken", ""},
        {"inputHudUsesThemeDefaults", true},
        {"inputHudBackgroundColorHex", "#F8FBFFCC"},
        {"inputHudTextColorHex", "#0E1218"},
        {"inputHudGlowColorHex", "#F3C26B"},
        {"inputHudBackgroundImagePath", ""},
        {"inputHudScale", 1.0},
        {"inputHudSymbolMode", "system"},
        {"inputHudTextVideoVision", ""},
        {"textSelectionEnabled", true},
        {"textSelectionPanelOpacity", 0.6},
        {"textSelectionAutoCopyEnabled", false},
        {"textSelectionAutoDismissEnabled", true},
        {"textSelectionAutoDismissSeconds", 3.0},
        {"textSelectionTranslateTarget", "system"},
        {"textSelectionCustomTools", Json::array()},
        {"immersiveAutoSendScreenshot", false},
        {"immersiveBackgroundOpacity", 0.6},
        {"notchIslandEnabled", false},
        {"notchAssistantEnabled", true},
        {"notchGalleryEnabled", true},
        {"notchIslandOpacity", 0.9},
        {"notchNotesAutoSyncEnabled", false},
        {"notchQuickFilePaths", Json::array()},
        {"notchBackgroundImagePath", ""},
        {"coworkWorkspacePath", ""},
        {"shadowEnableFileRead", true},
        {"shadowEnableTerminal", true},
        {"shadowEnableBackups", true},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(decoded.value(key, Json()), expected) << key;
    }
    // Optional members without a value are not written at all.
    for (const char* absent : {"coworkWorkspaceBookmark", "activeCloneRoleId", "userAvatarData",
                               "supabaseTokenExpiresAt", "adaptiveSystemPromptUpdatedAt",
                               "cloneLanguageStyleUpdatedAt"}) {
        EXPECT_FALSE(decoded.contains(absent)) << absent;
    }
}

TEST(AppSettingsCoding, DefaultTriggerListsAreTheNormalisedBuiltInLists) {
    const AppSettings& defaults = AppSettings::defaultSettings();
    EXPECT_EQ(defaults.textInputImageTriggers.size(), 65u);
    EXPECT_EQ(defaults.textInputEditTriggers.size(), 104u);
    EXPECT_EQ(defaults.voiceInputImageTriggers, defaults.textInputImageTriggers);
    EXPECT_EQ(defaults.voiceInputEditTriggers, defaults.textInputEditTriggers);
}

TEST(AppSettingsCoding, DefaultToolboxConfigurationsCoverEveryScenarioInOrder) {
    const AppSettings& defaults = AppSettings::defaultSettings();
    ASSERT_EQ(defaults.textSelectionSystemTools.size(), 6u);
    ASSERT_EQ(defaults.textSelectionCustomToolConfigs.size(), 6u);
    for (std::size_t i = 0; i < kAllTextSelectionScenarios.size(); ++i) {
        const TextSelectionScenario scenario = kAllTextSelectionScenarios[i];
        EXPECT_EQ(defaults.textSelectionSystemTools[i].scenario, scenario);
        EXPECT_EQ(defaults.textSelectionSystemTools[i].enabledTools, defaultEnabledSystemTools(scenario));
        EXPECT_EQ(defaults.textSelectionCustomToolConfigs[i].scenario, scenario);
        EXPECT_TRUE(defaults.textSelectionCustomToolConfigs[i].enabledToolIDs.empty());
    }
    // Missing members take the shared defaults, so two loads of an old record agree.
    EXPECT_EQ(appSettingsFromJSON(Json::object()).textSelectionSystemTools, defaults.textSelectionSystemTools);
}

TEST(AppSettingsCoding, OlderRecordKeepsWhatItHasAndTakesDefaultsForTheRest) {
    const Json older = {
        {"enableAI", false},
        {"toggleHotkey", {{"keyCode", 96}, {"modifiersRaw", 0x100000}}},
        {"cloneSystemPrompt", "Be terse."},
        {"maxHistoryEntries", 50},
        {"textInputImageTriggers", {"draw", "user:paint"}},
        {"someSettingFromLongAgo", {{"nested", true}}},
    };
    const AppSettings decoded = appSettingsFromJSON(older);

    AppSettings expected = AppSettings::defaultSettings();
    expected.enableAI = false;
    expected.toggleHotkey = {96, mod::command};
    expected.cloneSystemPrompt = "Be terse.";
    expected.maxHistoryEntries = 50;
    expected.textInputImageTriggers = {"draw", "user:paint"};
    EXPECT_EQ(decoded, expected);
}

TEST(AppSettingsCoding, WrongTypedMemberFallsBackAloneToItsDefault) {
    const std::vector<std::pair<const char*, Json>> cases = {
        {"enableAI", "yes"},
        {"aiTimeout", "30"},
        {"maxHistoryEntries", 2.5},
        {"maxHistoryEntries", 1e20},
        {"appLanguage", 5},
        {"toggleHotkey", {{"keyCode", 50}}},
        {"toggleHotkey", {{"keyCode", 70000}, {"modifiersRaw", 0}}},
        {"dashboardHotkey", {{"keyCode", 43}, {"modifiersRaw", -1}}},
        {"voiceHotkey", "ctrl+alt"},
        {"textInputImageTriggers", "draw"},
        {"cloneRoles", Json::object()},
        {"activeCloneRoleId", "not-a-uuid"},
        {"userAvatarData", "%%% not base64"},
        {"supabaseTokenExpiresAt", "yesterday"},
        {"textSelectionSystemTools", 7},
        {"coworkWorkspaceBookmark", 42},
    };
    const Json defaults = toJSON(AppSettings::defaultSettings());
    for (const auto& [key, bad] : cases) {
        const Json record = {{key, bad}, {"enableHistory", false}};
        const Json decoded = toJSON(appSettingsFromJSON(record));
        EXPECT_EQ(decoded.value(key, Json()), defaults.value(key, Json())) << key << " = " << bad.dump();
        EXPECT_FALSE(decoded["enableHistory"].get<bool>()) << "the readable member next to " << key << " was lost";
    }
}

TEST(AppSettingsCoding, ListsKeepTheElementsTheyCanRead) {
    const Json record = {
        {"textInputEditTriggers", {"erase", 5, nullptr, "recolor"}},
        {"cloneRoles",
         {{{"id", kRoleA}, {"name", "Kept"}, {"systemPrompt", 3}},
          {{"name", "no id"}},
          {{"id", "11111111-1111-4111-8111-11111111111Z"}}}},
        {"textSelectionCustomToolConfigs",
         {{{"id", kToolA}, {"scenario", "chat"}, {"enabledToolIDs", {kRoleA, "junk"}}},
          {{"id", kRoleA}, {"scenario", "fax"}}}},
    };
    const AppSettings decoded = appSettingsFromJSON(record);
    EXPECT_EQ(decoded.textInputEditTriggers, (std::vector<std::string>{"erase", "recolor"}));
    ASSERT_EQ(decoded.cloneRoles.size(), 1u);
    EXPECT_EQ(decoded.cloneRoles[0].name, "Kept");
    EXPECT_EQ(decoded.cloneRoles[0].systemPrompt, "");  // a mistyped member of an element falls back too
    ASSERT_EQ(decoded.textSelectionCustomToolConfigs.size(), 1u);
    EXPECT_EQ(decoded.textSelectionCustomToolConfigs[0].scenario, TextSelectionScenario::chat);
    EXPECT_EQ(decoded.textSelectionCustomToolConfigs[0].enabledToolIDs, std::vector<std::string>{kRoleA});
}

TEST(AppSettingsCoding, UuidsAreReadInAnyCaseAndStoredUpperCase) {
    const AppSettings decoded = appSettingsFromJSON({{"activeCloneRoleId", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}});
    EXPECT_EQ(decoded.activeCloneRoleId, "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
}

TEST(HotkeyConfigCoding, ReadsBothMembersAndRefusesIncompleteObjects) {
    EXPECT_EQ(hotkeyConfigFromJSON(Json::parse(R"({"keyCode": 50, "modifiersRaw": 0})")), (HotkeyConfig{50, 0}));
    EXPECT_EQ(toJSON(HotkeyConfig{17, 0x1A0000}).dump(), R"({"keyCode":17,"modifiersRaw":1703936})");
    EXPECT_FALSE(hotkeyConfigFromJSON(Json::parse(R"({"keyCode": 50})")));
    EXPECT_FALSE(hotkeyConfigFromJSON(Json::parse(R"({"modifiersRaw": 0})")));
    EXPECT_FALSE(hotkeyConfigFromJSON(Json::parse(R"({"keyCode": "50", "modifiersRaw": 0})")));
    EXPECT_FALSE(hotkeyConfigFromJSON(Json::parse("[50, 0]")));
}

TEST(HotkeyConfigCoding, EqualitySeesEveryModifierBit) {
    const HotkeyConfig plain{17, mod::command};
    EXPECT_NE(plain, (HotkeyConfig{17, mod::command | mod::capsLock}));
    EXPECT_NE(plain, (HotkeyConfig{18, mod::command}));
    EXPECT_EQ(plain, (HotkeyConfig{17, 0x100000}));
}

TEST(AppSettingsText, InputHudTextPrefersTheTrimmedCustomText) {
    AppSettings settings;
    settings.followSystemLanguage = false;
    settings.appLanguage = "en";
    settings.inputHudTextThinking = "  Pondering \n";
    settings.inputHudTextDone = " \t ";
    EXPECT_EQ(settings.inputHudText(InputHudTextKey::thinking), "Pondering");
    EXPECT_EQ(settings.inputHudText(InputHudTextKey::done), "Done");
    EXPECT_EQ(settings.inputHudText(InputHudTextKey::typing), "Typing...");

    settings.appLanguage = "zh-Hant";
    EXPECT_EQ(settings.inputHudText(InputHudTextKey::done), "完成");
    settings.appLanguage = "ja";  // two-language texts: everything but Chinese is English
    EXPECT_EQ(settings.inputHudText(InputHudTextKey::refining), "Refining...");
}

TEST(AppSettingsText, EveryHudKeyNamesItsOwnCustomField) {
    AppSettings settings;
    for (const InputHudTextKey key : kAllInputHudTextKeys) {
        settings.inputHudCustomText(key) = "custom " + std::to_string(static_cast<int>(key));
    }
    for (const InputHudTextKey key : kAllInputHudTextKeys) {
        EXPECT_EQ(settings.inputHudText(key), "custom " + std::to_string(static_cast<int>(key)));
    }
    EXPECT_EQ(settings.inputHudTextVideoVision, "");
}

TEST(AppSettingsText, SpeechLocaleFollowsTheChosenLanguage) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"en", "en_US"}, {"zh", "zh_CN"}, {"zh-Hant", "zh_Hant"}, {"ja", "ja_JP"},
        {"ko", "ko_KR"}, {"es", "es_ES"}, {"fr", "en_US"},        {"", "en_US"},
    };
    AppSettings settings;
    settings.followSystemLanguage = false;
    for (const auto& [language, locale] : cases) {
        settings.appLanguage = language;
        EXPECT_EQ(settings.speechLocaleIdentifier(), locale) << language;
    }
}

TEST(AppSettingsText, FollowingTheSystemUsesTheEnvironmentLanguage) {
    testing::ScopedEnvironmentVariable language("LANGUAGE", "zh_TW:en");
    AppSettings settings;
    settings.followSystemLanguage = true;
    settings.appLanguage = "en";
    EXPECT_EQ(settings.speechLocaleIdentifier(), "zh_TW");
    EXPECT_EQ(effectiveLanguage(settings), AppLanguage::zhHant);
    EXPECT_FALSE(isEnglishInterface(settings));
    EXPECT_EQ(defaultAppLanguageRawValue(), "zh-Hant");
}

TEST(AppSettingsText, UnknownLanguageCountsAsEnglish) {
    AppSettings settings;
    settings.followSystemLanguage = false;
    settings.appLanguage = "klingon";
    EXPECT_EQ(effectiveLanguage(settings), std::nullopt);
    EXPECT_EQ(effectiveLanguageOrEnglish(settings), AppLanguage::en);
    EXPECT_TRUE(isEnglishInterface(settings));
}

TEST(AppSettingsNormalize, MirrorFollowsTheActiveRoleAndKeepsAnOlderPersona) {
    AppSettings withRole;
    withRole.cloneRoles = {CloneRole{kRoleA, "Writer", "You write.", "Plain", referenceDate(100)}};
    withRole.activeCloneRoleId = kRoleA;
    withRole.cloneSystemPrompt = "stale";
    normalize(withRole);
    EXPECT_EQ(withRole.cloneSystemPrompt, "You write.");
    EXPECT_EQ(withRole.cloneLanguageStyle, "Plain");
    EXPECT_EQ(withRole.cloneLanguageStyleUpdatedAt, referenceDate(100));

    AppSettings older;  // persona only in the single-persona fields, no roles yet
    older.cloneSystemPrompt = "Be terse.";
    const AppSettings before = older;
    normalize(older);
    EXPECT_EQ(older, before);
}

}  // namespace
}  // namespace corvanta
