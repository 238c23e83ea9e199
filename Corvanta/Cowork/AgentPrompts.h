#pragma once

// What the Vodiro loop exchanges with the model: the system prompt, the user prompt of every
// request, the reading of the model's JSON reply into a tool call, the texts that report a run's
// progress, and the tests over recorded steps that the final-answer checks use.

#include "Cowork/CoworkRecords.h"
#include "Cowork/CoworkShared.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

class CoworkTools;

// The run's system prompt (English; the reply language is one of its rules) with the tool lines
// of the switched-on tools.
std::string buildSystemPrompt(const CoworkTools& tools, bool replyInEnglish, const ToolSwitches& switches);

struct UserPromptInput {
    std::string_view workingPrompt;
    const std::filesystem::path& workspace;
    const std::vector<std::filesystem::path>& attachments;
    const std::vector<ToolStep>& steps;
    bool webSearchEnabled = false;
    bool replyInEnglish = true;
    std::optional<std::string> imageStatus;
};

// The user prompt of one loop request: task, web-search and language lines, workspace,
// attachments, tool history (when there are steps), image status (when present), "Return JSON only."
std::string buildUserPrompt(const UserPromptInput& input);

// The tool call of a model reply, read from the whole reply, else its first fenced block, else its
// brace span; nullopt when none of them holds an object with an action or a "final" member.
std::optional<ToolCall> parseToolCall(std::string_view reply);

// The message of a run's result: the trimmed answer ("No response." when blank), the first six
// steps (with a note when there are more), the first five recent files and the workspace.
std::string stepsSummaryText(std::string_view answer, const std::vector<std::string>& recentFiles,
                             const std::filesystem::path& workspace, const std::vector<ToolStep>& steps);

// "Image analysis status: …" for the prompt; nullopt when both sets are empty.
std::optional<std::string> imageAnalysisStatusText(const CoworkTools& tools, const std::set<std::string>& analyzed,
                                                   const std::set<std::string>& failed,
                                                   const std::filesystem::path& workspace, bool replyInEnglish);

// The paths sorted, the first `limit` shown relative to the workspace and joined by ", ", then
// " +n" for the others; "" for none.
std::string formattedPathList(const CoworkTools& tools, const std::set<std::string>& paths,
                              const std::filesystem::path& workspace, std::size_t limit);

// The deliverable among the files a run touched: a usual deliverable name (output.md first), else
// the first Markdown, HTML or text file, else the first file. Directories and anything inside a
// ".cowork" folder are never chosen. nullopt when nothing qualifies.
std::optional<std::filesystem::path> preferredOutputURL(const std::vector<std::string>& paths);

// A step of a file-changing action whose output is not a failure.
bool hasEffectiveFileAction(const std::vector<ToolStep>& steps);
// A successful move/copy step, or a successful terminal command that moves or copies images.
bool hasEffectiveMoveOrCopy(const std::vector<ToolStep>& steps);

// The actions whose execution changes files (progress by itself).
bool isFileChangingAction(std::string_view lowercasedAction);

}  // namespace corvanta::cowork
