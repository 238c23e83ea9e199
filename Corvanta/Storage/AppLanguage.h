#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The interface language. Stored in the settings as its raw value ("en", "zh", "zh-Hant", "ja",
// "ko", "es"). Wherever only two languages are offered, everything but zh and zhHant is English.
enum class AppLanguage { en, zh, zhHant, ja, ko, es };

inline constexpr std::array<AppLanguage, 6> kAllAppLanguages = {
    AppLanguage::en, AppLanguage::zh, AppLanguage::zhHant, AppLanguage::ja, AppLanguage::ko, AppLanguage::es};

std::string_view rawValue(AppLanguage language);

// Exact raw value to its language; anything else (other case, surrounding blanks) gives nullopt.
std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw);

// Maps a locale identifier ("zh_TW", "zh-Hans-CN", "ja_JP.UTF-8", "en") onto a language: the text
// is lower-cased with "_" read as "-", then the prefixes zh-hant, zh-tw, zh-hk, zh-mo give zhHant;
// "zh" itself or any other "zh-" prefix gives zh; then the prefixes ja, ko, es, en, in that order.
std::optional<AppLanguage> appLanguageFromLocaleIdentifier(std::string_view identifier);

// True for zh and zhHant: the languages that get the Chinese texts of two-language surfaces.
bool isChinese(AppLanguage language);

// The locale identifier used for speech recognition and localised menus: en "en_US", zh "zh_CN",
// zhHant "zh_Hant", ja "ja_JP", ko "ko_KR", es "es_ES".
std::string_view localeIdentifier(AppLanguage language);

// ---- The system's language ------------------------------------------------------------------

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The user's preferred language from the environment: the first of LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG that names a language. LANGUAGE may list several ("ja_JP:en"; the first entry counts);
// the encoding and modifier are dropped ("zh_CN.UTF-8" gives "zh_CN", "sr_RS@latin" "sr_RS");
// empty values and the "C" and "POSIX" locales name no language.
std::optional<std::string> languageIdentifierFromEnvironment(const EnvironmentLookup& lookup);

// The system's preferred language identifier: the environment's, else the identifier of the
// process's default locale.
std::string preferredSystemLanguageIdentifier();

// The name of a language written in that language ("de" gives "Deutsch", "ja_JP" "日本語 (日本)");
// the identifier itself when no name is known.
std::string nativeLanguageDisplayName(std::string_view identifier);

// nativeLanguageDisplayName() of preferredSystemLanguageIdentifier().
std::string systemLanguageDisplayName();

// The name of a language identifier written for `displayLocale` ("ja" in "en_US" gives
// "Japanese", "zh-Hans" in "zh_CN" "中文（简体）"); "-" and "_" are read alike. nullopt when ICU
// knows no name for its language and would only echo the code back ("qq", "qq_XX").
std::optional<std::string> languageDisplayName(std::string_view identifier, std::string_view displayLocale);

// ---- Translation targets --------------------------------------------------------------------

// The sorted language codes known to the system, with "zh" replaced by "zh-Hans" and "zh-Hant".
std::vector<std::string> translationLanguageIdentifiers();

// The first component of an identifier split at "-" or "_" ("pt_BR" gives "pt"); nullopt when that
// component is empty.
std::optional<std::string> languageCode(std::string_view identifier);

// The stored translation target trimmed, or preferredSystemLanguageIdentifier() when it is empty
// or "system".
std::string resolvedTranslateTarget(std::string_view stored);

// The English name of a language for prompts: "Simplified Chinese" and "Traditional Chinese" for
// the Chinese scripts (Traditional for zh-Hant, zh-TW, zh-HK, zh-MO), else the English name of the
// language code ("ja_JP" gives "Japanese"); the trimmed identifier when no name is known.
std::string englishLanguageName(std::string_view identifier);

}  // namespace corvanta
