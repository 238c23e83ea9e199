#pragma once

// The guards of the Vodiro loop over recorded steps: the periodic self-check by a monitor model
// every fourteenth counted step, and the repetition stop over the last fourteen counted steps.

#include "Cowork/CoworkRecords.h"
#include "Cowork/ModelFallback.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {
class PollinationsService;
}

namespace corvanta::cowork {

// Steps other than "self_check", "auto_fix" and "office_template" count for the guards.
bool isCountedStep(const ToolStep& step);
std::size_t countedStepCount(const std::vector<ToolStep>& steps);

// The counted steps are a positive multiple of 14 and the last step is no self-check.
bool shouldRunPeriodicSelfCheck(const std::vector<ToolStep>& steps);

// The stop message when the last 14 counted steps repeat one call 10 times or use at most 2
// different calls; nullopt otherwise (and with fewer than 14 counted steps).
std::optional<std::string> repetitionStopMessage(const std::vector<ToolStep>& steps, bool isEnglish);

// The arguments text of the repetition stop's "self_check" step.
std::string repetitionStopArguments();

// The monitor's view of the last `count` steps (arguments cut at 160 characters, outputs at 200).
std::string selfCheckStepsText(const std::vector<ToolStep>& steps, std::size_t count);

// Asks the text models (up to three attempts each, stopping when `stop` is requested) for a short
// checkpoint and appends one "self_check" step with the trimmed reply, or "Periodic check
// completed." when none came. Never throws.
void runPeriodicSelfCheck(const PollinationsService& gateway, const CoworkModels& models, std::string_view task,
                          bool isEnglish, std::vector<ToolStep>& steps, std::stop_token stop);

}  // namespace corvanta::cowork
