// The agentic plan a router model returns: a list of actions or nothing, every string field of an
// action trimmed and non-empty, every chart it carries with finite numbers.
#include <cmath>

#include "AI/AgenticPlan.h"
#include "Foundation/Text.h"
#include "FuzzSupport.h"

using namespace corvanta;

namespace {

void checkField(const std::optional<std::string>& field) {
    if (field) FUZZ_CHECK(!field->empty() && text::trimmed(*field) == *field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    (void)agenticActionTypeFromWord(text);
    const auto plan = parseAgenticPlan(text);
    if (!plan) return 0;
    for (const AgenticAction& action : *plan) {
        checkField(action.intent);
        checkField(action.prompt);
        checkField(action.imagePrompt);
        checkField(action.searchQuery);
        if (action.chartSpec) {
            for (const ChartDataPoint& point : action.chartSpec->data) FUZZ_CHECK(std::isfinite(point.value));
        }
    }
    return 0;
}
