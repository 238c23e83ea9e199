#include "Cowork/LoopGuards.h"

#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Foundation/Text.h"

#include <algorithm>
#include <map>

namespace corvanta::cowork {

namespace {

constexpr std::size_t kSelfCheckArgumentLimit = 160;
constexpr std::size_t kSelfCheckOutputLimit = 200;
constexpr std::size_t kSelfCheckTaskLimit = 1200;

}  // namespace

bool isCountedStep(const ToolStep& step) {
    const std::string action = text::lowercased(step.action);
    return action != "self_check" && action != "auto_fix" && action != "office_template";
}

std::size_t countedStepCount(const std::vector<ToolStep>& steps) {
    return static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), isCountedStep));
}

bool shouldRunPeriodicSelfCheck(const std::vector<ToolStep>& steps) {
    const std::size_t counted = countedStepCount(steps);
    if (counted == 0 || counted % kPeriodicSelfCheckInterval != 0) return false;
    return text::lowercased(steps.back().action) != "self_check";
}

std::optional<std::string> repetitionStopMessage(const std::vector<ToolStep>& steps, bool isEnglish) {
    std::vector<std::string> signatures;
    for (const ToolStep& step : steps) {
        if (isCountedStep(step)) signatures.push_back(step.action + "|" + step.arguments);
    }
    const auto window = static_cast<std::size_t>(kRepetitionWindowSize);
    if (signatures.size() < window) return std::nullopt;
    std::map<std::string, int> counts;
    for (auto it = signatures.end() - static_cast<std::ptrdiff_t>(window); it != signatures.end(); ++it) ++counts[*it];
    const int highest = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->second;
    if (highest >= kRepetitionMaxSameSignature) {
        return isEnglish ? "Stopped to prevent an infinite loop: the same tool call repeated too many times. Please "
                           "refine the request or provide missing inputs."
                         : "为避免死循环已停止：同一工具调用重复次数过多。请补充关键信息或调整需求。";
    }
    if (counts.size() <= static_cast<std::size_t>(kRepetitionMaxUniqueSignatures)) {
        return isEnglish ? "Stopped to prevent an infinite loop: too few unique actions across recent steps. Please "
                           "refine the request or provide missing inputs."
                         : "为避免死循环已停止：近期步骤重复度过高、动作过少。请补充关键信息或调整需求。";
    }
    return std::nullopt;
}

std::string repetitionStopArguments() {
    return argumentsJSONText({{"window", kRepetitionWindowSize},
                              {"max_same_signature", kRepetitionMaxSameSignature},
                              {"max_unique_signatures", kRepetitionMaxUniqueSignatures}});
}

std::string selfCheckStepsText(const std::vector<ToolStep>& steps, std::size_t count) {
    const std::size_t first = steps.size() > count ? steps.size() - count : 0;
    std::string text;
    for (std::size_t i = first; i < steps.size(); ++i) {
        const ToolStep& step = steps[i];
        if (!text.empty()) text += "\n\n";
        text += "Step " + std::to_string(step.index) + ": " + step.action +
                "\nArgs: " + truncatedText(step.arguments, kSelfCheckArgumentLimit) +
                "\nResult: " + truncatedText(step.output, kSelfCheckOutputLimit);
    }
    return text;
}

void runPeriodicSelfCheck(const PollinationsService& gateway, const CoworkModels& models, std::string_view task,
                          bool isEnglish, std::vector<ToolStep>& steps, std::stop_token stop) {
    const std::string stepsText = selfCheckStepsText(steps, static_cast<std::size_t>(kPeriodicSelfCheckInterval));
    const std::string cutTask = truncatedText(task, kSelfCheckTaskLimit);
    ModelRequest request;
    request.maxTokens = 220;
    request.temperature = 0.2f;
    request.jsonMode = false;
    if (isEnglish) {
        request.systemPrompt =
            "You are a task monitor. Provide a brief checkpoint: progress, loop risk, and the next best action.";
        request.prompt = "Task:\n" + cutTask + "\n\nRecent steps:\n" + stepsText +
                         "\n\nReply with 3 short bullets: Progress, Loop risk, Next action.";
    } else {
        request.systemPrompt = "你是任务监控助手。请给出简短检查：进展、循环风险、下一步动作。";
        request.prompt = "任务：\n" + cutTask + "\n\n最近步骤：\n" + stepsText + "\n\n请用 3 条简短要点回复：进展、循环风险、下一步动作。";
    }
    std::string output = text::trimmed(firstTextReply(gateway, models, request, stop).value_or(""));
    if (output.empty()) output = isEnglish ? "Periodic check completed." : "阶段检查完成。";
    const nlohmann::json arguments = {{"step", countedStepCount(steps)}, {"window", kPeriodicSelfCheckInterval}};
    steps.push_back({static_cast<int>(steps.size()) + 1, "self_check", argumentsJSONText(arguments), std::move(output)});
}

}  // namespace corvanta::cowork
