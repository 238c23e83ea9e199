#include "Foundation/RelativeDateTimeFormatter.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/ureldatefmt.h>

#include <algorithm>

#include "Foundation/IcuText.h"

namespace corvanta {

std::string relativeDateText(std::chrono::seconds elapsed, std::string_view localeIdentifier) {
    struct Step {
        long long seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Step kSteps[] = {
        {365LL * 86400, UDAT_REL_UNIT_YEAR}, {30LL * 86400, UDAT_REL_UNIT_MONTH}, {7LL * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},           {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    const long long seconds = std::max<long long>(elapsed.count(), 0);
    long long amount = seconds;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : kSteps) {
        if (seconds >= step.seconds) {
            amount = seconds / step.seconds;
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(localeIdentifier), status);
    status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(locale, status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        formatter = icu::RelativeDateTimeFormatter(icu::Locale::getRoot(), status);
        if (U_FAILURE(status)) return {};
    }
    icu::UnicodeString text;
    formatter.formatNumeric(-static_cast<double>(amount), unit, text, status);
    if (U_FAILURE(status)) return {};
    return text::detail::toUtf8(text);
}

}  // namespace corvanta
