// The text-file decoder (attachments, dropped files, persona sources): strict decoding gives
// well-formed UTF-8 without NUL or nothing, lenient decoding always gives well-formed UTF-8, and
// UTF-8 text without a mark or NUL comes back unchanged.
#include "Foundation/TextFiles.h"
#include "FuzzSupport.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::textOf(data, size);
    for (const bool cutShort : {false, true}) {
        const std::optional<std::string> strict = decodeTextBytes(bytes, cutShort, TextDecoding::strict);
        if (strict) FUZZ_CHECK(fuzz::isValidUtf8(*strict) && strict->find('\0') == std::string::npos);
        const std::optional<std::string> lenient = decodeTextBytes(bytes, cutShort, TextDecoding::lenient);
        FUZZ_CHECK(lenient && fuzz::isValidUtf8(*lenient));
    }
    const bool marked =
        bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (!marked && fuzz::isValidUtf8(bytes) && bytes.find('\0') == std::string_view::npos) {
        const std::optional<std::string> text = decodeTextBytes(bytes);
        FUZZ_CHECK(text && *text == bytes);
    }
    return 0;
}
