// scenes.json: a list of scenes or a clean refusal, and scenes read are written and read back
// unchanged.
#include "FuzzSupport.h"
#include "Storage/SceneConfig.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Expected<Json> parsed = parseJson(fuzz::textOf(data, size));
    if (!parsed) return 0;
    const std::optional<std::vector<SceneConfig>> scenes = sceneConfigsFromJSON(*parsed);
    if (!scenes) return 0;
    const auto again = sceneConfigsFromJSON(fuzz::reparsed(toJSON(*scenes)));
    FUZZ_CHECK(again && *again == *scenes);
    return 0;
}
