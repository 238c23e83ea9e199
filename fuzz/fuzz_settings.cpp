// The user defaults file and the settings record inside it: any file gives a record (defaults for
// what does not read), and a record read is written and read back unchanged.
#include "FuzzSupport.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Expected<Json> parsed = parseJson(fuzz::textOf(data, size));
    if (!parsed) return 0;
    // The record is read from the defaults object's settings member, or from the text itself.
    const Json* record = &*parsed;
    if (parsed->is_object()) {
        if (const Json* member = findMember(*parsed, StorageManager::kSettingsKey)) record = member;
    }
    AppSettings settings = appSettingsFromJSON(*record);
    normalize(settings);
    const AppSettings again = appSettingsFromJSON(fuzz::reparsed(toJSON(settings)));
    FUZZ_CHECK(again == settings);
    return 0;
}
