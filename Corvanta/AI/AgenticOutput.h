#pragma once

#include "AI/GenerationResult.h"

#include <optional>
#include <string>
#include <vector>

namespace corvanta {

enum class AgenticOutputKind { text, image, chart };

// One output of an agentic run.
struct AgenticOutput {
    AgenticOutputKind kind = AgenticOutputKind::text;
    std::optional<std::string> text;
    std::optional<std::string> imageData;
};

// An image result gives one image output, else a text result one text output, else nothing.
// The decision record is not carried over.
std::vector<AgenticOutput> agenticOutputs(const GenerationResult& result);

}  // namespace corvanta
