// HTML to text (dropped files, scraped pages, note markup): well-formed UTF-8 text or the reader's
// clean refusal; nothing the markup links to is fetched.
#include <stdexcept>

#include "Foundation/DocumentText.h"
#include "FuzzSupport.h"
#include "Notes/NoteEntry.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::textOf(data, size);
    try {
        const std::string text = htmlPlainText(bytes);
        if (fuzz::isValidUtf8(bytes)) FUZZ_CHECK(fuzz::isValidUtf8(text));
    } catch (const std::runtime_error&) {
    }
    const std::string plain = plainTextFromHTML(bytes);
    if (fuzz::isValidUtf8(bytes)) FUZZ_CHECK(fuzz::isValidUtf8(plain));
    (void)normalizedNoteText(bytes);
    return 0;
}
