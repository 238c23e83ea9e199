#pragma once

#include <cstdint>
#include <string_view>

namespace corvanta::atspi {

// How an application counts text offsets over AT-SPI. The protocol says characters (code points)
// and GTK does so; Qt counts UTF-16 code units. Whichever it is, the rest of Corvanta speaks
// UTF-16, so every offset is converted at the boundary.
enum class OffsetUnit { codePoints, utf16 };

// What the length argument of an editable-text insertion means to the application.
enum class InsertLength {
    bytes,       // UTF-8 bytes (GTK 3 hands it to gtk_editable_insert_text)
    utf16,       // exactly the UTF-16 length (Qt truncates or pads the text to it)
    codePoints,  // characters, as the protocol says
};

struct OffsetConvention {
    OffsetUnit unit = OffsetUnit::codePoints;
    InsertLength insertLength = InsertLength::codePoints;

    friend bool operator==(const OffsetConvention&, const OffsetConvention&) = default;
};

// The convention of one text object. `characterCount` is what the object reports for `text`:
// when it matches only the UTF-16 length (or only the code-point count) that decides the unit;
// when the text cannot tell (nothing above U+FFFF) the toolkit's name does ("Qt" counts UTF-16).
OffsetConvention conventionFor(std::string_view toolkitName, std::string_view text, std::int64_t characterCount);

// An offset of the object (in `unit`) as a UTF-16 offset into `text`, clamped to [0, length].
std::int64_t toUtf16(std::string_view text, std::int64_t offset, OffsetUnit unit);
// A UTF-16 offset as an offset of the object; an offset inside a surrogate pair moves to the
// start of its code point. Clamped to the text.
std::int64_t fromUtf16(std::string_view text, std::int64_t utf16Offset, OffsetUnit unit);
// The length argument for inserting `inserted`.
std::int64_t insertLength(std::string_view inserted, InsertLength kind);

}  // namespace corvanta::atspi
