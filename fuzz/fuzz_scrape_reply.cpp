// Replies of the scrape server (persona from a link) and the persona profile a model returns: page
// text or the service's own error, never anything else.
#include "FuzzSupport.h"
#include "Learning/CloneService.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    try {
        const std::string page = CloneService::parseScrapeResponse(text);
        FUZZ_CHECK(!page.empty());
    } catch (const CloneServiceError&) {
    } catch (const std::runtime_error&) {  // the body is not JSON
    }
    try {
        (void)CloneService::parseCloneProfile(text);
    } catch (const CloneServiceError&) {
    }
    return 0;
}
