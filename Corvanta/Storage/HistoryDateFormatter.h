#pragma once

#include <QLocale>
#include <QString>

#include "Foundation/Dates.h"

namespace corvanta {

// Formats the time stamps of recorded interactions: the system locale's short date and short
// time, in local time. One formatter for the process, made on first use; main loop only.
class HistoryDateFormatter {
public:
    explicit HistoryDateFormatter(QLocale locale) : locale_(std::move(locale)) {}
    QString format(TimePoint time) const;

private:
    QLocale locale_;
};

const HistoryDateFormatter& historyDateFormatter();

}  // namespace corvanta
