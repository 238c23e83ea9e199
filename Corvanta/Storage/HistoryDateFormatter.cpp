#include "Storage/HistoryDateFormatter.h"

#include <QDateTime>

namespace corvanta {

QString HistoryDateFormatter::format(TimePoint time) const {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    return locale_.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" ") +
           locale_.toString(local.time(), QLocale::ShortFormat);
}

const HistoryDateFormatter& historyDateFormatter() {
    static const HistoryDateFormatter formatter(QLocale::system());
    return formatter;
}

}  // namespace corvanta
