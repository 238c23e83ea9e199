#pragma once

// The common shape of a tool: its argument object and the run's workspace in, a result out.

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/ToolArguments.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::cowork {

// A message with the items an operation placed (files restored, items moved aside).
struct PlacedItems {
    std::string message;
    std::vector<std::filesystem::path> items;
};

// "Error: <text>" with no touched files.
inline ToolResult errorResult(std::string text) { return ToolResult{"Error: " + std::move(text), {}}; }

}  // namespace corvanta::cowork
