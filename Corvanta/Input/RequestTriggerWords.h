#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Input/InputState.h"
#include "Storage/AppSettings.h"

// The image-generation and image-edit trigger words a request is prepared with, chosen by what
// started it: text input (and the floating input) uses the text-input lists, voice input the
// voice-input lists; other inputs get no list at all.
namespace corvanta {

std::optional<std::vector<std::string>> imageTriggers(std::optional<InputTrigger> trigger, const AppSettings& settings);
std::optional<std::vector<std::string>> editTriggers(std::optional<InputTrigger> trigger, const AppSettings& settings);

}  // namespace corvanta
