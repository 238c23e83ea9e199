#include "Platform/Linux/AtspiOffsets.h"

#include "Foundation/Text.h"

#include <algorithm>

namespace corvanta::atspi {

namespace {

std::int64_t codePointCount(std::string_view text) {
    std::int64_t count = 0;
    text::forEachCodePoint(text, [&](std::int32_t, std::size_t, std::size_t) { ++count; });
    return count;
}

// The byte offset where the code point with index `index` starts (the text's end past the last).
std::size_t byteOffsetOfCodePoint(std::string_view text, std::int64_t index) {
    std::size_t result = text.size();
    std::int64_t seen = 0;
    bool found = false;
    text::forEachCodePoint(text, [&](std::int32_t, std::size_t start, std::size_t) {
        if (!found && seen == index) {
            result = start;
            found = true;
        }
        ++seen;
    });
    return result;
}

std::int64_t codePointsBefore(std::string_view text, std::size_t byteOffset) {
    std::int64_t count = 0;
    text::forEachCodePoint(text, [&](std::int32_t, std::size_t start, std::size_t) {
        if (start < byteOffset) ++count;
    });
    return count;
}

}  // namespace

OffsetConvention conventionFor(std::string_view toolkitName, std::string_view text, std::int64_t characterCount) {
    const bool qt = text::equalsIgnoringCase(toolkitName, "Qt");
    const auto utf16 = static_cast<std::int64_t>(text::utf16Length(text));
    const auto codePoints = codePointCount(text);
    OffsetUnit unit = qt ? OffsetUnit::utf16 : OffsetUnit::codePoints;
    if (utf16 != codePoints) {
        if (characterCount == utf16) unit = OffsetUnit::utf16;
        if (characterCount == codePoints) unit = OffsetUnit::codePoints;
    }
    InsertLength length = InsertLength::codePoints;
    if (qt) {
        length = InsertLength::utf16;
    } else if (text::equalsIgnoringCase(toolkitName, "GTK") || text::equalsIgnoringCase(toolkitName, "gail")) {
        length = InsertLength::bytes;
    } else if (unit == OffsetUnit::utf16) {
        length = InsertLength::utf16;
    }
    return {unit, length};
}

std::int64_t toUtf16(std::string_view text, std::int64_t offset, OffsetUnit unit) {
    const auto length = static_cast<std::int64_t>(text::utf16Length(text));
    if (offset <= 0) return 0;
    if (unit == OffsetUnit::utf16) return std::min(offset, length);
    return static_cast<std::int64_t>(text::utf16Offset(text, byteOffsetOfCodePoint(text, offset)));
}

std::int64_t fromUtf16(std::string_view text, std::int64_t utf16Offset, OffsetUnit unit) {
    if (utf16Offset <= 0) return 0;
    const std::size_t byte = text::byteOffset(text, static_cast<std::size_t>(utf16Offset), text::Rounding::down);
    if (unit == OffsetUnit::utf16) return static_cast<std::int64_t>(text::utf16Offset(text, byte));
    return codePointsBefore(text, byte);
}

std::int64_t insertLength(std::string_view inserted, InsertLength kind) {
    switch (kind) {
        case InsertLength::bytes: return static_cast<std::int64_t>(inserted.size());
        case InsertLength::utf16: return static_cast<std::int64_t>(text::utf16Length(inserted));
        case InsertLength::codePoints: break;
    }
    return codePointCount(inserted);
}

}  // namespace corvanta::atspi
