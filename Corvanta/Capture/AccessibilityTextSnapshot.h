#pragma once

#include <optional>
#include <string>

#include "Platform/Accessibility.h"

namespace corvanta {

// A focused text field as read through the accessibility interface: its whole text and its
// selection in UTF-16 code units (length 0 is the caret; the location may be notFound).
struct AccessibilityTextSnapshot {
    std::string value;
    std::optional<AccessibleTextRange> selectedRange;

    friend bool operator==(const AccessibilityTextSnapshot&, const AccessibilityTextSnapshot&) = default;
};

}  // namespace corvanta
