// Image payloads in provider replies: inline Base64 (with or without a data-URL header), the
// search for inline data and addresses in a reply, and the Base64 decoders themselves. Base64 that
// decodes encodes back to the same bytes.
#include "Foundation/Base64.h"
#include "Foundation/ImageSniffer.h"
#include "FuzzSupport.h"
#include "Providers/ImagePayload.h"

using namespace corvanta;
using namespace corvanta::providers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    if (const auto image = decodeInlineImage(text)) FUZZ_CHECK(!image->empty() && sniffImageType(*image));
    if (const auto bytes = base64Decode(text)) {
        const auto again = base64Decode(base64Encode(*bytes));
        FUZZ_CHECK(again && *again == *bytes);
    }
    (void)base64DecodeLenient(text);
    (void)isDownloadableURL(text);
    if (Expected<Json> parsed = parseJson(text)) {
        (void)findInlineImageData(*parsed);
        (void)findImageURLString(*parsed);
    }
    // The input as bytes: encode then decode gives them back.
    const auto decoded = base64Decode(base64Encode(text));
    FUZZ_CHECK(decoded && *decoded == text);
    return 0;
}
