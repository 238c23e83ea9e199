// The learners' files (adaptive_prompt_state.json, adaptive_clone_state.json) and the persona
// knowledge base (profile_knowledge_base.json): a state or a clean refusal, and what was read is
// written and read back unchanged.
#include <exception>

#include "FuzzSupport.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningSamples.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    (void)learning::normalizeSample(text);
    (void)learning::normalizeLearnedPrompt(text);
    Expected<Json> parsed = parseJson(text);
    if (!parsed) return 0;
    try {
        const LearningState state = decodeLearningState(*parsed);
        FUZZ_CHECK(decodeLearningState(fuzz::reparsed(encodeLearningState(state))) == state);
    } catch (const std::exception&) {  // LearningFile reports any exception as a file that does not decode
    }
    try {
        const KnowledgeBase base = decodeKnowledgeBase(*parsed);
        FUZZ_CHECK(decodeKnowledgeBase(fuzz::reparsed(encodeKnowledgeBase(base))) == base);
    } catch (const std::exception&) {  // LearningFile reports any exception as a file that does not decode
    }
    return 0;
}
