// Stored hotkeys ({"keyCode", "modifiersRaw"}) and hotkey target names: a hotkey read is written
// and read back unchanged and has a display string; any target name gives a target or nothing.
#include "FuzzSupport.h"
#include "Input/HotkeyTarget.h"
#include "Platform/HotkeyConfig.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    (void)hotkeyTargetFromRawValue(text);
    fuzz::checkRecords(
        text,
        [](const Json& value) {
            std::optional<HotkeyConfig> hotkey = hotkeyConfigFromJSON(value);
            if (hotkey) FUZZ_CHECK(!hotkey->displayString().empty());
            return hotkey;
        },
        [](const HotkeyConfig& hotkey) { return toJSON(hotkey); });
    return 0;
}
