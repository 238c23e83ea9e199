// Vodiro's stored records and routine references: the step summaries kept with island
// conversations (exactly four keys, read back unchanged once written), the step arguments the
// report pretty-prints, and the "routine/<name>.txt" reference found in a task.
#include "Cowork/CoworkRecords.h"
#include "Cowork/Routines.h"
#include "Cowork/RunTimeline.h"
#include "FuzzSupport.h"

using namespace corvanta;
using namespace corvanta::cowork;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    if (const auto reference = firstRoutineReference(text)) {
        FUZZ_CHECK(reference->ends_with(".txt") && text.find(*reference) != std::string_view::npos);
    }
    (void)prettyPrintedArguments(text);
    (void)nonEmptyLines(text);
    Expected<Json> parsed = parseJson(text);
    if (!parsed) return 0;
    const Json& list = *parsed;
    for (const Json& element : list.is_array() ? list : Json::array({list})) {
        CoworkStepSummary summary;
        try {
            element.get_to(summary);
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        FUZZ_CHECK(fuzz::reparsed(Json(summary)).get<CoworkStepSummary>() == summary);
    }
    return 0;
}
