// RTF documents and rich-text bundles' TXT.rtf: plain text in well-formed UTF-8, or the reader's
// clean refusal, whatever the groups, control words and escapes hold.
#include <stdexcept>

#include "Foundation/DocumentText.h"
#include "FuzzSupport.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::string text = rtfPlainText(fuzz::textOf(data, size));
        FUZZ_CHECK(fuzz::isValidUtf8(text));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
