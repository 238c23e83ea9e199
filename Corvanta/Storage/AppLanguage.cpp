#include "Storage/AppLanguage.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

struct LanguageInfo {
    AppLanguage language;
    std::string_view raw;
    std::string_view locale;
};

constexpr std::array<LanguageInfo, 6> kLanguages = {{
    {AppLanguage::en, "en", "en_US"},
    {AppLanguage::zh, "zh", "zh_CN"},
    {AppLanguage::zhHant, "zh-Hant", "zh_Hant"},
    {AppLanguage::ja, "ja", "ja_JP"},
    {AppLanguage::ko, "ko", "ko_KR"},
    {AppLanguage::es, "es", "es_ES"},
}};

const LanguageInfo& info(AppLanguage language) {
    return kLanguages[static_cast<std::size_t>(language)];
}

// Lower-cased with "_" read as "-", the form in which identifiers are compared.
std::string comparableIdentifier(std::string_view identifier) {
    std::string text = text::lowercased(identifier);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

bool isTraditionalChineseTag(std::string_view comparable) {
    return startsWithAny(comparable, {"zh-hant", "zh-tw", "zh-hk", "zh-mo"});
}

bool isChineseTag(std::string_view comparable) {
    return comparable == "zh" || comparable.starts_with("zh-");
}

// "zh_CN.UTF-8" gives "zh_CN"; "sr_RS@latin" gives "sr_RS"; "C" and "POSIX" name no language.
std::optional<std::string> languageOfLocaleValue(std::string_view value) {
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    return std::string(value);
}

icu::Locale icuLocale(std::string_view identifier) {
    std::string name(text::trimmed(identifier));
    std::replace(name.begin(), name.end(), '-', '_');
    return icu::Locale(name.c_str());
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

std::string_view rawValue(AppLanguage language) { return info(language).raw; }

std::optional<AppLanguage> appLanguageFromRawValue(std::string_view raw) {
    for (const LanguageInfo& entry : kLanguages) {
        if (entry.raw == raw) return entry.language;
    }
    return std::nullopt;
}

std::optional<AppLanguage> appLanguageFromLocaleIdentifier(std::string_view identifier) {
    const std::string comparable = comparableIdentifier(identifier);
    if (isTraditionalChineseTag(comparable)) return AppLanguage::zhHant;
    if (isChineseTag(comparable)) return AppLanguage::zh;
    if (comparable.starts_with("ja")) return AppLanguage::ja;
    if (comparable.starts_with("ko")) return AppLanguage::ko;
    if (comparable.starts_with("es")) return AppLanguage::es;
    if (comparable.starts_with("en")) return AppLanguage::en;
    return std::nullopt;
}

bool isChinese(AppLanguage language) { return language == AppLanguage::zh || language == AppLanguage::zhHant; }

std::string_view localeIdentifier(AppLanguage language) { return info(language).locale; }

std::optional<std::string> languageIdentifierFromEnvironment(const EnvironmentLookup& lookup) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::optional<std::string> value = lookup(name);
        if (!value) continue;
        // LANGUAGE is a colon-separated priority list; the other variables hold one locale.
        std::string_view rest = *value;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (std::optional<std::string> language = languageOfLocaleValue(entry)) return language;
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return std::nullopt;
}

std::string preferredSystemLanguageIdentifier() {
    const EnvironmentLookup processEnvironment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    if (std::optional<std::string> identifier = languageIdentifierFromEnvironment(processEnvironment)) {
        return *identifier;
    }
    // Without a locale in the environment ICU's default is the C locale's en_US_POSIX, whose variant
    // would be named "Computer"; the language, script and region are what the system language is.
    const icu::Locale& fallback = icu::Locale::getDefault();
    std::string identifier = fallback.getLanguage();
    if (identifier.empty()) return "en";
    for (const char* part : {fallback.getScript(), fallback.getCountry()}) {
        if (part != nullptr && *part != '\0') identifier += std::string("_") + part;
    }
    return identifier;
}

std::string nativeLanguageDisplayName(std::string_view identifier) {
    const icu::Locale locale = icuLocale(identifier);
    icu::UnicodeString name;
    locale.getDisplayName(locale, name);
    const std::string result = toUtf8(name);
    return result.empty() ? std::string(identifier) : result;
}

std::optional<std::string> languageDisplayName(std::string_view identifier, std::string_view displayLocale) {
    const icu::Locale locale = icuLocale(identifier);
    const char* language = locale.getLanguage();
    if (language == nullptr || *language == '\0') return std::nullopt;
    const icu::Locale display = icuLocale(displayLocale);
    // ICU answers a language it cannot name with its code; the region and script parts alone do
    // not make a name.
    icu::UnicodeString languageName;
    locale.getDisplayLanguage(display, languageName);
    const std::string languageText = toUtf8(languageName);
    if (languageText.empty() || comparableIdentifier(languageText) == comparableIdentifier(language)) {
        return std::nullopt;
    }
    icu::UnicodeString name;
    locale.getDisplayName(display, name);
    std::string result = toUtf8(name);
    if (result.empty()) return std::nullopt;
    return result;
}

std::string systemLanguageDisplayName() { return nativeLanguageDisplayName(preferredSystemLanguageIdentifier()); }

std::vector<std::string> translationLanguageIdentifiers() {
    std::set<std::string> codes;
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
        const char* language = locales[i].getLanguage();
        if (language && *language) codes.insert(language);
    }
    if (codes.erase("zh") > 0) {
        codes.insert("zh-Hans");
        codes.insert("zh-Hant");
    }
    return {codes.begin(), codes.end()};
}

std::optional<std::string> languageCode(std::string_view identifier) {
    const std::string_view first = identifier.substr(0, identifier.find_first_of("-_"));
    if (first.empty()) return std::nullopt;
    return std::string(first);
}

std::string resolvedTranslateTarget(std::string_view stored) {
    const std::string target = text::trimmed(stored);
    if (target.empty() || target == "system") return preferredSystemLanguageIdentifier();
    return target;
}

std::string englishLanguageName(std::string_view identifier) {
    const std::string trimmedIdentifier = text::trimmed(identifier);
    const std::string comparable = comparableIdentifier(trimmedIdentifier);
    if (isTraditionalChineseTag(comparable)) return "Traditional Chinese";
    if (isChineseTag(comparable)) return "Simplified Chinese";
    const std::optional<std::string> code = languageCode(trimmedIdentifier);
    if (!code) return trimmedIdentifier;
    icu::UnicodeString name;
    icuLocale(*code).getDisplayLanguage(icu::Locale::getEnglish(), name);
    const std::string result = toUtf8(name);
    // ICU answers an unknown code with the code itself.
    if (result.empty() || comparableIdentifier(result) == comparableIdentifier(*code)) return trimmedIdentifier;
    return result;
}

}  // namespace corvanta
