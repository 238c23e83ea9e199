#pragma once

// Conversions between UTF-8 std::string and ICU's UTF-16 strings, shared by the text and regex
// kits. Internal to Foundation: callers use Text.h and Regex.h.

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::text::detail {

// ICU indexes strings with int32_t; longer texts are refused with std::length_error.
std::int32_t icuLength(std::size_t size);

// UTF-8 to UTF-16; each maximal ill-formed subpart becomes one U+FFFD.
icu::UnicodeString toUnicode(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(const icu::UnicodeString& text);
std::string toUtf8(const icu::UnicodeString& text, std::int32_t start, std::int32_t length);

}  // namespace corvanta::text::detail
