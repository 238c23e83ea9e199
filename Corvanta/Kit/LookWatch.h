#pragma once

#include <optional>
#include <string>

#include "Storage/AppLanguage.h"
#include "Storage/AppSettings.h"

namespace corvanta {

// Tells, for each published settings value, whether the dashboard's look, the interface language
// or both changed since the last one.
class LookWatch {
public:
    enum class Change { none, look, language, lookAndLanguage };

    explicit LookWatch(const AppSettings& settings)
        : theme_(settings.dashboardThemeStyle), language_(effectiveLanguage(settings)) {}

    Change observe(const AppSettings& settings) {
        const std::optional<AppLanguage> language = effectiveLanguage(settings);
        if (settings.dashboardThemeStyle != theme_) {
            theme_ = settings.dashboardThemeStyle;
            const bool languageChanged = language != language_;
            language_ = language;
            return languageChanged ? Change::lookAndLanguage : Change::look;
        }
        if (language != language_) {
            language_ = language;
            return Change::language;
        }
        return Change::none;
    }

private:
    std::string theme_;
    std::optional<AppLanguage> language_;
};

}  // namespace corvanta
