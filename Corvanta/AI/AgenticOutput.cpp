#include "AI/AgenticOutput.h"

namespace corvanta {

std::vector<AgenticOutput> agenticOutputs(const GenerationResult& result) {
    if (result.imageData) return {AgenticOutput{AgenticOutputKind::image, std::nullopt, result.imageData}};
    if (result.text) return {AgenticOutput{AgenticOutputKind::text, result.text, std::nullopt}};
    return {};
}

}  // namespace corvanta
