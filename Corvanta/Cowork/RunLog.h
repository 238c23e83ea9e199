#pragma once

// The plain-text record of a run's tool steps, logs/cowork.log in the run folder, written once
// when the run ends.

#include "Cowork/CoworkRecords.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::cowork {

// "Step <index>: <action>\nArgs: <arguments>\nResult:\n<output>", the output cut at 8000
// characters followed by "... (truncated)", the arguments never cut.
std::string runLogEntry(const ToolStep& step);

// Writes the entries of all steps, separated by one empty line and without a trailing line break,
// to cowork.log in the logs folder, replacing an earlier file. Writes nothing for no steps and
// never creates the folder; a failed write is only logged as a diagnostic.
void writeRunLog(const std::vector<ToolStep>& steps, const std::filesystem::path& logsDirectory);

}  // namespace corvanta::cowork
