#pragma once

// The agent's terminal commands (run_terminal_cmd and custom_command): a shell command line run
// in the workspace folder through the command runner, with its safety filter and report.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <chrono>
#include <filesystem>

namespace corvanta::cowork {

inline constexpr std::chrono::seconds kDefaultCommandTimeout{30};
inline constexpr std::chrono::seconds kMinimumCommandTimeout{3};

// The time-out of a terminal call: the first present of "timeout", "timeout_seconds",
// "timeoutSeconds" as a whole number (default 30), at least 3.
std::chrono::seconds terminalTimeout(const ToolArgs& arguments);

// "Error: Missing command." without a command; otherwise the runner's report.
ToolResult terminalCommandTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                               const ToolContext& context);

}  // namespace corvanta::cowork
