// The decision object a model returns: any text reads as a decision or a clean failure, and a
// decision read is written and read back unchanged.
#include "AI/DecisionObject.h"
#include "FuzzSupport.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Expected<OrderedJson> parsed = parseOrderedJson(fuzz::textOf(data, size));
    if (!parsed) return 0;
    Expected<DecisionObject> decision = decisionObjectFromJSON(*parsed);
    if (parsed->is_object()) {
        if (const OrderedJson* result = findMember(*parsed, "result")) (void)resultContentFromJSON(*result);
        if (const OrderedJson* style = findMember(*parsed, "style")) (void)styleParametersFromJSON(*style);
        if (const OrderedJson* spec = findMember(*parsed, "imageSpec")) (void)imageSpecFromJSON(*spec);
    }
    if (!decision) return 0;
    const OrderedJson written = toJSON(*decision);
    Expected<OrderedJson> rewritten = parseOrderedJson(written.dump());
    FUZZ_CHECK(rewritten);
    Expected<DecisionObject> again = decisionObjectFromJSON(*rewritten);
    FUZZ_CHECK(again);
    FUZZ_CHECK(toJSON(*again) == written);
    return 0;
}
