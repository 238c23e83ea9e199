#include "Learning/LearningSamples.h"

#include <stdexcept>

#include "Foundation/Regex.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

const text::Regex& whitespaceRuns() {
    static const text::Regex regex = text::Regex::compile("\\s+");
    return regex;
}

std::string collapsedRuns(std::string_view text) { return whitespaceRuns().replaceAll(text, " "); }

bool isStraightQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::string_view rawValue(LearningSource source) {
    switch (source) {
    case LearningSource::hotkeyInput:
        return "hotkeyInput";
    case LearningSource::voiceInput:
        return "voiceInput";
    case LearningSource::voiceDictation:
        return "voiceDictation";
    case LearningSource::unknown:
        return "unknown";
    }
    return "unknown";
}

std::optional<LearningSource> learningSourceFromRaw(std::string_view text) {
    for (const LearningSource source : {LearningSource::hotkeyInput, LearningSource::voiceInput,
                                        LearningSource::voiceDictation, LearningSource::unknown}) {
        if (rawValue(source) == text) return source;
    }
    return std::nullopt;
}

namespace learning {

std::optional<std::string> normalizeSample(std::string_view text) {
    const std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    // A long text is collapsed a growing prefix at a time: once the collapsed prefix has a few
    // characters more than are kept, its first characters are those of the whole text collapsed
    // (cutting the prefix can change only its last character or its last space).
    constexpr std::size_t kMargin = 2;
    for (std::size_t prefix = 4096; prefix < trimmed.size(); prefix *= 2) {
        const std::string collapsed = collapsedRuns(std::string_view(trimmed).substr(0, prefix));
        if (text::hasMoreGraphemesThan(collapsed, kMaxSampleLength + kMargin)) {
            return text::graphemePrefix(collapsed, kMaxSampleLength) + "...";
        }
    }
    std::string sample = collapsedRuns(trimmed);
    if (!text::hasMoreGraphemesThan(sample, 1)) return std::nullopt;
    if (text::hasMoreGraphemesThan(sample, kMaxSampleLength)) {
        sample = text::graphemePrefix(sample, kMaxSampleLength) + "...";
    }
    return sample;
}

std::optional<std::string> normalizeLearnedPrompt(std::string_view reply) {
    const std::string trimmed = text::trimmed(reply);
    if (trimmed.empty()) return std::nullopt;
    std::string_view unquoted = trimmed;
    while (!unquoted.empty() && isStraightQuote(unquoted.front())) unquoted.remove_prefix(1);
    while (!unquoted.empty() && isStraightQuote(unquoted.back())) unquoted.remove_suffix(1);
    std::string prompt = collapsedRuns(unquoted);
    if (text::hasMoreGraphemesThan(prompt, kMaxLearnedPromptLength)) {
        prompt = text::graphemePrefix(prompt, kMaxLearnedPromptLength);
    }
    return prompt;
}

}  // namespace learning

Json encodeLearningState(const LearningState& state) {
    Json json = Json::object();
    json["pendingInputs"] = state.pendingInputs;
    if (state.lastUpdatedAt) json["lastUpdatedAt"] = toReferenceSeconds(*state.lastUpdatedAt);
    return json;
}

LearningState decodeLearningState(const Json& json) {
    const Json* pending = getArray(json, "pendingInputs");
    if (pending == nullptr) throw std::runtime_error("\"pendingInputs\" is missing or not an array");
    LearningState state;
    for (const Json& item : *pending) {
        std::optional<std::string> sample = asString(item);
        if (!sample) throw std::runtime_error("\"pendingInputs\" holds a value that is not a string");
        state.pendingInputs.push_back(std::move(*sample));
    }
    if (const Json* date = findMember(json, "lastUpdatedAt"); date != nullptr && !date->is_null()) {
        state.lastUpdatedAt = asDate(*date);
        if (!state.lastUpdatedAt) throw std::runtime_error("\"lastUpdatedAt\" is not a date");
    }
    return state;
}

}  // namespace corvanta
