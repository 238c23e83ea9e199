#pragma once

// The run report's two views of the tool steps: the roadmap (one line per kind of work with its
// step count and status) and the timeline (one card per step with its arguments and output).
// Every text from the model or the tools is HTML-escaped.

#include "Cowork/CoworkRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

struct ActionTitle {
    // A key shared by related actions ("backup", "search", "move", …); the roadmap groups by it.
    std::string kind;
    std::string title;

    bool operator==(const ActionTitle&) const = default;
};

// The kind and display title of a known action (compared lower-cased); nullopt for other actions.
std::optional<ActionTitle> actionDisplayTitle(std::string_view action, bool isEnglish);

// The Roadmap card body: an ordered list of the kinds of work in order of first occurrence, each
// with the title of its first step, its step count and "Done" or "Needs attention"; empty when no
// step has a known action.
std::string roadmapHTML(const std::vector<ToolStep>& steps, bool isEnglish);

// The Steps card body: one timeline item per step (the ` error` class when its output counts as
// failed). Callers show their own paragraph when there are no steps.
std::string timelineHTML(const std::vector<ToolStep>& steps, bool isEnglish);

// The action with "_" made spaces and each word capitalised: read_file becomes "Read File".
std::string timelineTitle(std::string_view action);

// The arguments pretty-printed with sorted keys when they are a JSON object or array; nullopt for
// anything else.
std::optional<std::string> prettyPrintedArguments(std::string_view arguments);

// The arguments block (pretty-printed when possible, cut at 1200 characters).
std::string argumentsHTML(const ToolStep& step);

// The output block (cut at 8000 characters), rendered by the kind of action: file listings,
// move/copy results, image analyses, or a plain code block.
std::string outputHTML(const ToolStep& step, bool isEnglish);

std::string fileListingHTML(std::string_view text, bool isEnglish);
std::string transferOutputHTML(std::string_view text);
// Free text as paragraphs, with "- ", "• ", "* " and "1." / "1)" lines gathered into lists.
std::string lineBlocksHTML(std::string_view text);
std::string listHTML(const std::vector<std::string>& items, std::string_view className);

// The text's lines (split at every line break), trimmed, without the empty ones.
std::vector<std::string> nonEmptyLines(std::string_view text);

}  // namespace corvanta::cowork
