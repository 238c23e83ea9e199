#pragma once

#include "AI/DecisionObject.h"

#include <optional>
#include <string>

namespace corvanta {

// What one request yields: a text answer or an image, with the request's routing record.
struct GenerationResult {
    std::optional<std::string> text;
    std::optional<std::string> imageData;  // encoded image bytes
    std::optional<DecisionObject> decisionObject;
};

}  // namespace corvanta
