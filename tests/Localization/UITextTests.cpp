#include "Localization/UIText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "Foundation/Text.h"
#include "Kit/DashboardThemeStyle.h"

namespace corvanta {
namespace {

using uitext::Accessor;

// Sets the interface language for one scope and puts English back afterwards.
class InLanguage {
public:
    explicit InLanguage(AppLanguage language) { uitext::setCurrentLanguage(language); }
    ~InLanguage() { uitext::setCurrentLanguage(AppLanguage::en); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

std::string in(AppLanguage language, std::string (*text)()) {
    InLanguage scope(language);
    return text();
}

// ---- The resolution rule -------------------------------------------------------------------

struct RuleCase {
    const char* what;
    std::string (*text)();
    AppLanguage language;
    std::string expected;
};

class ResolutionRule : public testing::TestWithParam<RuleCase> {};

TEST_P(ResolutionRule, ResolvesInTheCurrentLanguage) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(in(c.language, c.text), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ResolutionRule,
    testing::Values(
        // A text in the table: its own English and Chinese, the table's other three.
        RuleCase{"settings en", &uitext::settings, AppLanguage::en, "Settings"},
        RuleCase{"settings zh", &uitext::settings, AppLanguage::zh, "设置"},
        RuleCase{"settings zhHant", &uitext::settings, AppLanguage::zhHant, "設置"},
        RuleCase{"settings ja", &uitext::settings, AppLanguage::ja, "設定"},
        RuleCase{"settings ko", &uitext::settings, AppLanguage::ko, "설정"},
        RuleCase{"settings es", &uitext::settings, AppLanguage::es, "Configuración"},
        // A text the table lacks: English in ja, ko and es.
        RuleCase{"theme zh", &uitext::theme, AppLanguage::zh, "主题"},
        RuleCase{"theme ja", &uitext::theme, AppLanguage::ja, "Theme"},
        RuleCase{"theme ko", &uitext::theme, AppLanguage::ko, "Theme"},
        RuleCase{"theme es", &uitext::theme, AppLanguage::es, "Theme"},
        RuleCase{"allGranted ja", &uitext::allGranted, AppLanguage::ja, "All granted"},
        RuleCase{"permissions ja", &uitext::permissions, AppLanguage::ja, "権限"},
        RuleCase{"notes ko", &uitext::notes, AppLanguage::ko, "노트"},
        RuleCase{"notesSync ko", &uitext::notesSync, AppLanguage::ko, "Notes Sync"},
        RuleCase{"apiKeyRequired ko", &uitext::apiKeyRequired, AppLanguage::ko, "API Key (required)"},
        RuleCase{"globalHotkeyLock ja", &uitext::globalHotkeyLock, AppLanguage::ja, "Global hotkey lock"},
        RuleCase{"secondsSuffix ja", &uitext::secondsSuffix, AppLanguage::ja, "s"},
        RuleCase{"featureDemo ja", &uitext::featureDemo, AppLanguage::ja, "Feature Demo"},
        // Six-language texts carry their own ja, ko and es and never look in the table.
        RuleCase{"shadowWorkspace ko", &uitext::shadowWorkspace, AppLanguage::ko, "섀도우 작업 공간"},
        RuleCase{"shadowReports es", &uitext::shadowReports, AppLanguage::es, "Informes de Sombra"},
        RuleCase{"notchShadow ja", &uitext::notchShadow, AppLanguage::ja, "ノッチシャドウ"},
        RuleCase{"notchShadow zh", &uitext::notchShadow, AppLanguage::zh, "灵动岛剪影"},
        RuleCase{"notchShadow zhHant", &uitext::notchShadow, AppLanguage::zhHant, "靈動島剪影"},
        RuleCase{"notchShadow en", &uitext::notchShadow, AppLanguage::en, "Notch Vodiro"},
        // Texts that are the same in English and Chinese stay so in Traditional Chinese.
        RuleCase{"mcp zhHant", &uitext::mcp, AppLanguage::zhHant, "MCP"},
        RuleCase{"systemLanguage en", &uitext::systemLanguage, AppLanguage::en, "System"},
        RuleCase{"systemLanguage zh", &uitext::systemLanguage, AppLanguage::zh, "系统语言"}),
    [](const testing::TestParamInfo<RuleCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

// Every accessor the screens name as a key of the translation table must show the table's text: a
// typo in either English literal would silently leave the text in English.
TEST(UITextTable, AccessorsNamedInTheTableShowItsTexts) {
    const std::pair<std::string (*)(), std::string_view> inTable[] = {
        {&uitext::settings, "Settings"},
        {&uitext::roleManagement, "Role Management"},
        {&uitext::providers, "Providers"},
        {&uitext::notes, "Notes"},
        {&uitext::permissions, "Permissions"},
        {&uitext::help, "Help"},
        {&uitext::active, "Active"},
        {&uitext::done, "Done"},
        {&uitext::enabled, "Enabled"},
        {&uitext::disabled, "Disabled"},
        {&uitext::granted, "Granted"},
        {&uitext::grant, "Grant"},
        {&uitext::switchLanguage, "Switch language"},
        {&uitext::hotkeys, "Hotkeys"},
        {&uitext::restoreDefaults, "Restore Defaults"},
        {&uitext::localMemory, "Local Memory"},
        {&uitext::shareImprovements, "Share Improvements"},
        {&uitext::imagePromptEnhancement, "Image Prompt Enhancement"},
        {&uitext::hotkeysEnabled, "Hotkeys Enabled"},
        {&uitext::textInput, "Text Input"},
        {&uitext::hotkeysToggle, "Hotkeys Toggle"},
        {&uitext::voiceInput, "Voice Input"},
        {&uitext::voiceDictation, "Voice Dictation"},
        {&uitext::autoReply, "Auto Reply"},
        {&uitext::interrupt, "Interrupt"},
    };
    for (const auto& [text, key] : inTable) {
        EXPECT_EQ(in(AppLanguage::en, text), key);
        for (AppLanguage language : {AppLanguage::ja, AppLanguage::ko, AppLanguage::es}) {
            const auto translated = uitext::localizedText(key, language);
            ASSERT_TRUE(translated.has_value()) << key;
            EXPECT_NE(*translated, key);
            EXPECT_EQ(in(language, text), *translated) << key << " in " << rawValue(language);
        }
    }
}

TEST(UITextTable, HoldsThirtyThreeKeysWithJapaneseKoreanAndSpanishOnly) {
    const auto keys = uitext::translationKeys();
    EXPECT_EQ(keys.size(), 33u);
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(keys.front(), "Settings");
    EXPECT_EQ(keys.back(), "Interrupt");
    for (std::string_view key : keys) {
        for (AppLanguage language : kAllAppLanguages) {
            const auto translated = uitext::localizedText(key, language);
            const bool tableLanguage =
                language == AppLanguage::ja || language == AppLanguage::ko || language == AppLanguage::es;
            EXPECT_EQ(translated.has_value(), tableLanguage) << key << " in " << rawValue(language);
            if (translated) {
                EXPECT_FALSE(translated->empty()) << key;
            }
        }
    }
    EXPECT_EQ(uitext::localizedText("Privacy & Permissions", AppLanguage::es), "Privacidad y permisos");
    EXPECT_EQ(uitext::localizedText("Voice Dictation", AppLanguage::ja), "音声ディクテーション");
}

TEST(UITextTable, MatchesKeysExactly) {
    for (std::string_view key : {"settings", "Settings ", " Settings", "SETTINGS", "", "Notch Vodiro"}) {
        EXPECT_EQ(uitext::localizedText(key, AppLanguage::ja), std::nullopt) << '"' << key << '"';
    }
}

// ---- Traditional Chinese --------------------------------------------------------------------

TEST(UITextTraditional, IsTheTransformOfTheSimplifiedText) {
    EXPECT_EQ(in(AppLanguage::zhHant, &uitext::systemSettingsKeyboardDictation), "系統設置 > 鍵盤 > 聽寫");
    EXPECT_EQ(in(AppLanguage::zhHant, &uitext::insertSpeechOptionalAI), "插入語音（可選 AI）");
    EXPECT_EQ(in(AppLanguage::zhHant, &uitext::notchIsland), "靈動島");

    const std::string think = in(AppLanguage::zhHant, &uitext::useThinkForVisionReplies);
    EXPECT_NE(think.find("/think"), std::string::npos) << think;
    EXPECT_NE(think, in(AppLanguage::zh, &uitext::useThinkForVisionReplies));

    const std::string types = in(AppLanguage::zhHant, &uitext::supportsTxtMdPDFRtf);
    EXPECT_NE(types.find("txt、md、pdf、rtf、html、json、csv"), std::string::npos) << types;

    const std::string token = in(AppLanguage::zhHant, &uitext::toolDefinitionForThisTool);
    EXPECT_NE(token.find("{text}"), std::string::npos) << token;

    for (const Accessor& accessor : uitext::allAccessors()) {
        EXPECT_EQ(in(AppLanguage::zhHant, accessor.text), text::toTraditionalChinese(accessor.simplifiedChinese))
            << accessor.name;
    }
}

// ---- Composed and quoted texts --------------------------------------------------------------

TEST(UITextStepProgress, ComposesInEveryLanguage) {
    const struct {
        int current;
        int total;
        AppLanguage language;
        const char* expected;
    } cases[] = {
        {2, 5, AppLanguage::en, "Step 2/5"},  {2, 5, AppLanguage::ja, "Step 2/5"},
        {2, 5, AppLanguage::ko, "Step 2/5"},  {2, 5, AppLanguage::es, "Step 2/5"},
        {2, 5, AppLanguage::zh, "步骤 2/5"},  {2, 5, AppLanguage::zhHant, "步驟 2/5"},
        {1, 3, AppLanguage::en, "Step 1/3"},  {-1, 3, AppLanguage::en, "Step -1/3"},
        {12000, 12000, AppLanguage::zh, "步骤 12000/12000"},
    };
    for (const auto& c : cases) {
        InLanguage scope(c.language);
        EXPECT_EQ(uitext::stepProgress(c.current, c.total), c.expected);
    }
}

TEST(UITextQuoted, KeepsTheTextsAsWritten) {
    const struct {
        std::string (*text)();
        const char* english;
        const char* chinese;
    } cases[] = {
        {&uitext::getAnAPIKeyAt, "Get an API key at", "获取 API 密钥："},
        {&uitext::apiKeyRequired, "API Key (required)", "API 密钥（必填）"},
        {&uitext::logIn, "Log In", "登录"},
        {&uitext::signIn, "Sign In", "登录"},
        {&uitext::reset, "Reset", "恢复默认"},
        {&uitext::restoreDefault, "Restore Default", "恢复默认"},
        {&uitext::mcp, "MCP", "MCP"},
        {&uitext::holdAllKeysThenRelease, "Hold all keys for 0.6s, then release", "组合键需按住 0.6 秒再松手"},
        {&uitext::autoStopAfterXs, "Auto stop after Xs of silence (0 to disable)", "静默 X 秒后自动结束（设为 0 可关闭）"},
        {&uitext::agenticMode, "Agentic Mode", "Agentic 模式"},
        {&uitext::modelIsEmpty, "Model is empty. Built-in models will be used.", "模型名称为空，将使用内置模型。"},
        {&uitext::scrapeTimedOut, "Scrape timed out. Try again or use file/text instead.", "爬取超时，请重试或使用文件/文本学习。"},
        {&uitext::chooseWhatShadowCanAccess, "Choose what Vodiro can access (all enabled by default).",
         "选择剪影可用功能（默认全选）。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(in(AppLanguage::en, c.text), c.english);
        EXPECT_EQ(in(AppLanguage::zh, c.text), c.chinese) << c.english;
    }
    EXPECT_EQ(in(AppLanguage::en, &uitext::mcpServersPlaceholder), in(AppLanguage::zh, &uitext::mcpServersPlaceholder));
}

// ---- The catalogue --------------------------------------------------------------------------

TEST(UITextCatalogue, EveryAccessorHasATextInAllSixLanguages) {
    const auto& accessors = uitext::allAccessors();
    std::set<std::string_view> names;
    int sixLanguage = 0;
    for (const Accessor& accessor : accessors) {
        EXPECT_TRUE(names.insert(accessor.name).second) << "duplicate " << accessor.name;
        if (accessor.carriesSixLanguages()) ++sixLanguage;
        for (AppLanguage language : kAllAppLanguages) {
            EXPECT_FALSE(in(language, accessor.text).empty()) << accessor.name << " in " << rawValue(language);
        }
    }
    EXPECT_EQ(sixLanguage, 12);
}

TEST(UITextCatalogue, ReadsTheLanguageAfreshOnEveryCall) {
    EXPECT_EQ(uitext::currentLanguage(), AppLanguage::en);
    EXPECT_EQ(uitext::help(), "Help");
    {
        InLanguage scope(AppLanguage::ko);
        EXPECT_EQ(uitext::help(), "도움말");
    }
    EXPECT_EQ(uitext::help(), "Help");
}

// ---- Dashboard looks ------------------------------------------------------------------------

TEST(DashboardThemeStyleTest, RawValuesRoundTripExactly) {
    const char* raws[] = {"mist", "lumen", "graphite", "ocean", "ember", "noir"};
    for (std::size_t i = 0; i < kAllDashboardThemeStyles.size(); ++i) {
        EXPECT_EQ(rawValue(kAllDashboardThemeStyles[i]), raws[i]);
        EXPECT_EQ(dashboardThemeStyleFromRawValue(raws[i]), kAllDashboardThemeStyles[i]);
    }
    for (std::string_view raw : {"Mist", "", " mist", "mist ", "NOIR", "auto"}) {
        EXPECT_EQ(dashboardThemeStyleFromRawValue(raw), std::nullopt) << '"' << raw << '"';
    }
}

TEST(DashboardThemeStyleTest, DisplayNameFollowsTheLanguage) {
    EXPECT_EQ(displayName(DashboardThemeStyle::noir), "Noir");
    InLanguage scope(AppLanguage::zh);
    EXPECT_EQ(displayName(DashboardThemeStyle::mist), "浅白");
    EXPECT_EQ(displayName(DashboardThemeStyle::ember), "琥珀");
}

}  // namespace
}  // namespace corvanta
