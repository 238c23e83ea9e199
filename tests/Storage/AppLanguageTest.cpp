#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>

#include "SettingsTestSupport.h"
#include "Storage/AppLanguage.h"

namespace corvanta {
namespace {

TEST(AppLanguage, RawValuesRoundTripExactly) {
    for (const AppLanguage language : kAllAppLanguages) {
        EXPECT_EQ(appLanguageFromRawValue(rawValue(language)), language);
    }
    EXPECT_EQ(rawValue(AppLanguage::zhHant), "zh-Hant");
    for (const char* other : {"zh-hant", "EN", " en", "zh_Hant", "", "fr"}) {
        EXPECT_FALSE(appLanguageFromRawValue(other)) << other;
    }
}

TEST(AppLanguage, FromLocaleIdentifier) {
    const std::vector<std::pair<const char*, std::optional<AppLanguage>>> cases = {
        {"zh_TW", AppLanguage::zhHant},     {"zh-Hant-CN", AppLanguage::zhHant}, {"ZH_HK", AppLanguage::zhHant},
        {"zh-MO", AppLanguage::zhHant},     {"zh_CN", AppLanguage::zh},          {"zh-Hans-HK", AppLanguage::zh},
        {"zh", AppLanguage::zh},            {"zh_SG.UTF-8", AppLanguage::zh},    {"zh-Latn", AppLanguage::zh},
        {"zhx", std::nullopt},              {"ja_JP", AppLanguage::ja},          {"ko-KR", AppLanguage::ko},
        {"es_419", AppLanguage::es},        {"en_GB", AppLanguage::en},          {"EN_us", AppLanguage::en},
        {"fr_FR", std::nullopt},            {"", std::nullopt},                  {"C", std::nullopt},
    };
    for (const auto& [identifier, expected] : cases) {
        EXPECT_EQ(appLanguageFromLocaleIdentifier(identifier), expected) << identifier;
    }
}

TEST(AppLanguage, LanguageFromEnvironmentVariables) {
    using Environment = std::map<std::string, std::string>;
    const std::vector<std::pair<Environment, std::optional<std::string>>> cases = {
        {{{"LANG", "zh_CN.UTF-8"}}, "zh_CN"},
        {{{"LANG", "zh_TW"}}, "zh_TW"},
        {{{"LANGUAGE", "ja_JP:en"}, {"LANG", "de_DE.UTF-8"}}, "ja_JP"},
        {{{"LANGUAGE", ":fr_FR:en"}}, "fr_FR"},
        {{{"LANGUAGE", ""}, {"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "de_DE"},
        {{{"LC_ALL", "ko_KR.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "en_US"}}, "ko_KR"},
        {{{"LC_MESSAGES", "sr_RS@latin"}, {"LANG", "en_US"}}, "sr_RS"},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "POSIX"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [environment, expected] : cases) {
        const EnvironmentLookup lookup = [&](const char* name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(languageIdentifierFromEnvironment(lookup), expected)
            << (environment.empty() ? "(empty)" : environment.begin()->second);
    }
}

TEST(AppLanguage, PreferredSystemLanguageReadsTheProcessEnvironment) {
    testing::ScopedEnvironmentVariable language("LANGUAGE", std::nullopt);
    testing::ScopedEnvironmentVariable all("LC_ALL", std::nullopt);
    testing::ScopedEnvironmentVariable messages("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(preferredSystemLanguageIdentifier(), "ja_JP");
    EXPECT_EQ(resolvedTranslateTarget("system"), "ja_JP");
    EXPECT_EQ(resolvedTranslateTarget("  \n"), "ja_JP");
    EXPECT_EQ(resolvedTranslateTarget(" ko "), "ko");
    EXPECT_EQ(systemLanguageDisplayName(), "日本語 (日本)");
}

TEST(AppLanguage, WithoutALocaleInTheEnvironmentTheSystemLanguageIsICUsDefaultWithoutItsVariant) {
    testing::ScopedEnvironmentVariable language("LANGUAGE", std::nullopt);
    testing::ScopedEnvironmentVariable all("LC_ALL", std::nullopt);
    testing::ScopedEnvironmentVariable messages("LC_MESSAGES", std::nullopt);
    testing::ScopedEnvironmentVariable lang("LANG", std::nullopt);
    const icu::Locale before = icu::Locale::getDefault();
    struct Case {
        const char* icuDefault;
        const char* identifier;
    };
    for (const Case& c : {Case{"en_US_POSIX", "en_US"}, Case{"zh_Hant_TW", "zh_Hant_TW"}, Case{"de", "de"}}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.icuDefault), status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(preferredSystemLanguageIdentifier(), c.identifier) << c.icuDefault;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
    EXPECT_EQ(systemLanguageDisplayName(), "English (United States)");
    icu::Locale::setDefault(before, status);
}

TEST(AppLanguage, LocaleIdentifiersOfTheLanguages) {
    EXPECT_EQ(localeIdentifier(AppLanguage::zhHant), "zh_Hant");
    EXPECT_EQ(localeIdentifier(AppLanguage::es), "es_ES");
    EXPECT_TRUE(isChinese(AppLanguage::zh));
    EXPECT_FALSE(isChinese(AppLanguage::ja));
}

TEST(TranslationLanguages, NamesAndCodes) {
    const std::vector<std::pair<const char*, const char*>> englishNames = {
        {"ja", "Japanese"},
        {"ja_JP", "Japanese"},
        {"zh-Hans", "Simplified Chinese"},
        {"zh_CN", "Simplified Chinese"},
        {"zh-Hant", "Traditional Chinese"},
        {"zh_TW", "Traditional Chinese"},
        {"en-US", "English"},
        {" de ", "German"},
        {"qq-xx", "qq-xx"},  // no name known: the identifier itself
    };
    for (const auto& [identifier, name] : englishNames) {
        EXPECT_EQ(englishLanguageName(identifier), name) << identifier;
    }
    EXPECT_EQ(languageCode("pt_BR"), "pt");
    EXPECT_EQ(languageCode("zh-Hant-TW"), "zh");
    EXPECT_EQ(languageCode("en"), "en");
    EXPECT_EQ(languageCode("-x"), std::nullopt);
    EXPECT_EQ(languageCode(""), std::nullopt);
    EXPECT_EQ(nativeLanguageDisplayName("de"), "Deutsch");
    EXPECT_EQ(nativeLanguageDisplayName("qq"), "qq");
}

TEST(TranslationLanguages, DisplayNamesInADisplayLocale) {
    struct Case {
        const char* identifier;
        const char* displayLocale;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"ja", "en_US", "Japanese"},
        {"ja", "zh_CN", "日语"},
        {"zh-Hans", "en_US", "Chinese (Simplified)"},
        {"zh_Hant", "zh-Hant", "中文（繁體）"},
        {"pt_BR", "ja_JP", "ポルトガル語 (ブラジル)"},
        // ICU would only echo these back.
        {"qq", "en_US", std::nullopt},
        {"qq_XX", "zh_CN", std::nullopt},
        {"", "en_US", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageDisplayName(c.identifier, c.displayLocale), c.name) << c.identifier << " in " << c.displayLocale;
    }
}

TEST(TranslationLanguages, IdentifiersAreSortedWithBothChineseScripts) {
    const std::vector<std::string> identifiers = translationLanguageIdentifiers();
    EXPECT_TRUE(std::is_sorted(identifiers.begin(), identifiers.end()));
    for (const char* expected : {"en", "ja", "ko", "es", "zh-Hans", "zh-Hant"}) {
        EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), expected), identifiers.end()) << expected;
    }
    EXPECT_EQ(std::find(identifiers.begin(), identifiers.end(), "zh"), identifiers.end());
}

}  // namespace
}  // namespace corvanta
