#pragma once

// Pure text functions of the Vodiro run: step summaries and step texts shown to models, the
// web-search note and query of a run, the keyword tests for writing tasks and target files, the
// JSON text of tool arguments, the effective task text, and the tests that tell whether a tool's
// output reports a failure. None has side effects; character counts are user-perceived characters.

#include "Cowork/CoworkRecords.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

// One summary per step, same order, index and action; arguments cut to 200 characters and the
// output to 320, each followed by "... (truncated)" when cut.
std::vector<CoworkStepSummary> stepSummaries(const std::vector<ToolStep>& steps);

// The trimmed task, a blank line and the web-search note of the run's language; the note alone
// for a blank task.
std::string taskWithWebSearchNote(std::string_view task, bool webSearchEnabled, bool isEnglish);

// The query of a run's initial web search: the trimmed task with line feeds made spaces, double
// spaces halved in one pass, cut to 180 characters; nullopt for a blank task.
std::optional<std::string> webSearchQuery(std::string_view task);

// The text asks for something to be written (English words in the lower-cased text, Chinese ones
// as written).
bool isWritingTask(std::string_view text);

// The text names a file: a known document or source extension, or any "/" or "\".
bool mentionsTargetFile(std::string_view text);

// Tool arguments as compact JSON with sorted keys and every "/" written "\/"; "(none)" for no
// arguments.
std::string argumentsJSONText(const nlohmann::json& arguments);

// The task text the deliverable tests and guards read: the trimmed prompt (else the trimmed task),
// plus "\n\n[Routine]\n" and the snippet when one is given and not blank; the task itself when
// that leaves nothing.
std::string effectiveTaskText(std::string_view task, std::string_view prompt,
                              const std::optional<std::string>& routine);

// "Step n: action\nArgs: …\nResult:\n…" for each step (outputs over `outputLimit` characters
// cut), joined by blank lines.
std::string stepsText(const std::vector<ToolStep>& steps, std::size_t outputLimit);

// The last 8 steps as the tool history of a user prompt (outputs cut at 1600, the whole text kept
// to its last 4500 characters); "(none)" without steps.
std::string recentStepsPromptText(const std::vector<ToolStep>& steps);

// The first 6 steps for the step list of a run's message (outputs cut at 1200).
std::string stepListText(const std::vector<ToolStep>& steps);

// The lower-cased text contains one of the phrases that tools and models use for a no-op or a
// refusal ("already exists", "cannot see the image", "已分析", …).
bool containsToolFailurePhrase(std::string_view text);

// Whether a tool's output reports a failure: "error" in any case, "错误", a failure phrase, or
// "moved 0 file(s)" / "copied 0 file(s)" without "skipped" or "already in destination".
bool isFailedToolOutput(std::string_view output);

// A terminal command's text moves or copies (mv, cp, rsync, move, copy) and names an image file.
bool commandMovesImages(std::string_view text);

// The lower-cased text contains "." directly followed by one of the image extensions.
bool containsImageExtension(std::string_view lowercasedText);

}  // namespace corvanta::cowork
