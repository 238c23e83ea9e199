#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "AI/SceneRouter.h"
#include "Capture/CapturedContext.h"
#include "Storage/AppSettings.h"
#include "TextSelection/TextSelectionAction.h"

// Which buttons the toolbox offers for a selection: the scenario recognised from the routed scene
// and the application, the built-in actions the user enabled there in the scenario's order (reply
// first in a conversation), then the user's custom tools for the scenario, merged without
// duplicates. Pure functions of their arguments.
namespace corvanta {

inline constexpr std::size_t kMaxSelectionActions = 9;

TextSelectionScenario selectionScenario(const std::optional<SceneCandidate>& candidate,
                                        const std::optional<CapturedContext>& context);

// The stored configuration of a scenario's built-in tools (the first record), else the defaults.
TextSelectionSystemToolConfig systemToolConfig(TextSelectionScenario scenario, const AppSettings& settings);
// The enabled built-in actions in the scenario's order; ids outside that order are ignored.
std::vector<TextSelectionPresetAction> enabledPresetActions(TextSelectionScenario scenario,
                                                            const AppSettings& settings);
// A conversation: the scene, application or window title names a chat, mail or social service,
// or a browser shows a social site's page.
bool prefersReplyFirst(const std::optional<SceneCandidate>& candidate, const std::optional<CapturedContext>& context);
// The lower-cased, trimmed window title of a social site's page.
bool isSocialWindowTitle(std::string_view lowercasedTitle);
// The user's tools enabled in the scenario (every tool when it has no record), with a prompt.
std::vector<TextSelectionAction> enabledCustomActions(TextSelectionScenario scenario, const AppSettings& settings);
// Presets, then customs, each identifier once, at most `limit`.
std::vector<TextSelectionAction> mergeSelectionActions(const std::vector<TextSelectionPresetAction>& presets,
                                                       const std::vector<TextSelectionAction>& customs,
                                                       std::size_t limit = kMaxSelectionActions);

std::vector<TextSelectionAction> availableSelectionActions(const std::optional<SceneCandidate>& candidate,
                                                           const std::optional<CapturedContext>& context,
                                                           const AppSettings& settings);

}  // namespace corvanta
