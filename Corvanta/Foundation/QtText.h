#pragma once

#include <QString>

#include <string_view>

namespace corvanta {

// UTF-8 text of the core (std::string, string_view or a literal) as a QString for the views.
inline QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace corvanta
