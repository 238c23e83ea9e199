#pragma once

#include <optional>
#include <string>

#include "Storage/AppLanguage.h"
#include "Storage/AppSettings.h"

namespace corvanta {

// Tells, for each published settings value, whether the dashboard's look or the interface
// language changed since the last one. A new look is reported alone: whoever rebuilds for it picks
// up a language changed at the same time.
class LookWatch {
public:
    enum class Change { none, look, language };

    explicit LookWatch(const AppSettings& settings)
        : theme_(settings.dashboardThemeStyle), language_(effectiveLanguage(settings)) {}

    Change observe(const AppSettings& settings) {
        const std::optional<AppLanguage> language = effectiveLanguage(settings);
        if (settings.dashboardThemeStyle != theme_) {
            theme_ = settings.dashboardThemeStyle;
            language_ = language;
            return Change::look;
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
