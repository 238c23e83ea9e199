#pragma once

// The agent's tool catalogue: which actions exist, which switch gates each group of them, and the
// one-line descriptions the run puts into the model's system prompt.

#include "Cowork/CoworkShared.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvanta {
struct AppSettings;
}

namespace corvanta::cowork {

// The ten switches from the settings; web search is on only when both its setting and the run's
// web-search flag are on.
ToolSwitches shadowToolSwitches(const AppSettings& settings, bool webSearchEnabled);

// Whether the action may run: lower-cased (not trimmed), always-available actions pass, an action
// of a switched group passes when its switch is on, and an action of no group passes (the
// dispatcher decides what an unknown name does).
bool isActionAllowed(std::string_view action, const ToolSwitches& switches);

// One line per available tool, group by group (web, read, write, organize, image analysis, image
// edit, image search, backups, conversions, terminal), then the talk_to_user line.
std::vector<std::string> toolDescriptionLines(const ToolSwitches& switches);

}  // namespace corvanta::cowork
