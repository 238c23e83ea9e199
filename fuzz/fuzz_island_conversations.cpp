// notch-assistant.json, the island's conversations: any file decodes or is refused cleanly, and a
// snapshot decoded encodes and decodes back to the same conversations.
#include "FuzzSupport.h"
#include "Notch/NotchAssistantModel.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Expected<NotchAssistantSnapshot> snapshot = decodeNotchAssistantSnapshot(fuzz::textOf(data, size));
    if (!snapshot) return 0;
    std::string encoded;
    try {
        encoded = encodeNotchAssistantSnapshot(*snapshot);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot encode a decoded snapshot: %s\n", error.what());
        std::abort();
    }
    Expected<NotchAssistantSnapshot> again = decodeNotchAssistantSnapshot(encoded);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->conversations == snapshot->conversations);
    FUZZ_CHECK(again->activeConversationID == snapshot->activeConversationID);
    return 0;
}
