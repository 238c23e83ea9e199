#include "Input/RequestTriggerWords.h"

#include "Storage/TriggerWords.h"

namespace corvanta {

namespace {

// The user's own words unchanged, then the stored built-in words long enough to be safe; the
// built-in list (short words dropped) when nothing is left.
std::vector<std::string> wordsFrom(const std::vector<std::string>& stored, const std::vector<std::string>& builtIn) {
    SplitTriggerWords split = splitTriggerWords(stored, builtIn);
    std::vector<std::string> words = std::move(split.userWords);
    for (std::string& word : droppingShortWords(split.systemWords)) words.push_back(std::move(word));
    std::vector<std::string> result = normalizedWords(words);
    if (result.empty()) return droppingShortWords(builtIn);
    return result;
}

std::optional<std::vector<std::string>> triggerWords(std::optional<InputTrigger> trigger,
                                                     const std::vector<std::string>& textList,
                                                     const std::vector<std::string>& voiceList,
                                                     const std::vector<std::string>& builtIn) {
    if (!trigger) return std::nullopt;
    switch (*trigger) {
        case InputTrigger::text:
        case InputTrigger::floatingInput: return wordsFrom(textList, builtIn);
        case InputTrigger::voice: return wordsFrom(voiceList, builtIn);
        case InputTrigger::voiceDictation:
        case InputTrigger::autoReply:
        case InputTrigger::video: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> imageTriggers(std::optional<InputTrigger> trigger, const AppSettings& settings) {
    return triggerWords(trigger, settings.textInputImageTriggers, settings.voiceInputImageTriggers,
                        builtInImageTriggers());
}

std::optional<std::vector<std::string>> editTriggers(std::optional<InputTrigger> trigger, const AppSettings& settings) {
    return triggerWords(trigger, settings.textInputEditTriggers, settings.voiceInputEditTriggers,
                        builtInEditTriggers());
}

}  // namespace corvanta
