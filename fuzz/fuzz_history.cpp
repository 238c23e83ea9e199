// history.json: every readable entry of any file, and each entry read is written and read back
// unchanged.
#include "FuzzSupport.h"
#include "Storage/HistoryEntry.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::checkRecords(
        fuzz::textOf(data, size), [](const Json& value) { return historyEntryFromJSON(value); },
        [](const HistoryEntry& entry) { return toJSON(entry); });
    return 0;
}
