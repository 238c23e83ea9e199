#pragma once

// What the fuzz targets share: the input as text or lines, a check that stops the run with the
// failed condition, a round trip through the JSON text a store writes, and the GUI application of
// the targets that lay text out.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Json.h"

namespace corvanta::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Starts, once, the GUI application that laying text out needs for its fonts: offscreen, with no
// display. For LLVMFuzzerInitialize.
inline void startGuiApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
}

[[noreturn]] inline void failCheck(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::abort();
}

// The input split at line breaks (the last line may be empty).
inline std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

// True for well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF). Written
// apart from the product's own check, which the text decoders use, so that a fault in that check
// shows here instead of agreeing with itself.
inline bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The value written out as a store writes it and read back; a value that cannot be written or
// read back fails the run, since the store would then save a file it cannot load.
template <JsonValue J>
Json reparsed(const J& value);

// The records of a store file read one by one with `decode` (JSON to an optional record): an
// array's elements, or the value itself when it is no array. Each record read is written with
// `encode` and read back, and must come back unchanged.
template <class Decode, class Encode>
void checkRecords(std::string_view text, Decode decode, Encode encode);

}  // namespace corvanta::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::corvanta::fuzz::failCheck(#condition, __FILE__, __LINE__))

template <corvanta::JsonValue J>
corvanta::Json corvanta::fuzz::reparsed(const J& value) {
    std::string text;
    try {
        text = value.dump(2);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot write the decoded value: %s\n", error.what());
        std::abort();
    }
    Expected<Json> parsed = parseJson(text);
    FUZZ_CHECK(parsed);
    return std::move(parsed).value();
}

template <class Decode, class Encode>
void corvanta::fuzz::checkRecords(std::string_view text, Decode decode, Encode encode) {
    Expected<Json> parsed = parseJson(text);
    if (!parsed) return;
    const Json& value = *parsed;
    for (const Json& element : value.is_array() ? value : Json::array({value})) {
        const auto record = decode(element);
        if (!record) continue;
        const auto again = decode(reparsed(encode(*record)));
        FUZZ_CHECK(again && *again == *record);
    }
}
