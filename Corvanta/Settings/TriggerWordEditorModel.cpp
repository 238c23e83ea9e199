#include "Settings/TriggerWordEditorModel.h"

#include <algorithm>
#include <set>

#include "Foundation/Text.h"
#include "Storage/TriggerWords.h"

namespace corvanta {

std::string triggerWordKey(std::string_view word) { return text::lowercased(strippingUserPrefix(word)); }

std::vector<std::string> shownTriggerWords(const std::vector<std::string>& stored,
                                           const std::vector<std::string>& systemDefaults, AppLanguage language,
                                           bool withFallback) {
    SplitTriggerWords split = splitTriggerWords(stored, systemDefaults);
    std::vector<std::string> shown = std::move(split.userWords);
    for (std::string& word : droppingShortWords(split.systemWords, language)) shown.push_back(std::move(word));
    shown = normalizedWords(shown);
    if (shown.empty() && withFallback) return droppingShortWords(systemDefaults, language);
    return shown;
}

TriggerPreview triggerPreview(const std::vector<std::string>& words, int maxPreview) {
    TriggerPreview preview;
    const auto limit = static_cast<std::size_t>(std::max(maxPreview, 0));
    const std::size_t shown = std::min(limit, words.size());
    preview.chips.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(shown));
    if (words.size() > shown) preview.overflow = "+" + std::to_string(words.size() - shown);
    return preview;
}

TriggerWordEditorModel::TriggerWordEditorModel(Read read, Write write, std::vector<std::string> systemDefaults,
                                               AppLanguage language)
    : read_(std::move(read)), write_(std::move(write)), systemDefaults_(std::move(systemDefaults)),
      language_(language) {}

std::vector<std::string> TriggerWordEditorModel::displayTriggers() const {
    return shownTriggerWords(read_(), systemDefaults_, language_);
}

bool TriggerWordEditorModel::canAddTrigger(std::string_view text) const {
    const std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return false;
    const std::string key = triggerWordKey(trimmed);
    const std::vector<std::string> shown = displayTriggers();
    return std::none_of(shown.begin(), shown.end(), [&](const std::string& word) { return triggerWordKey(word) == key; });
}

bool TriggerWordEditorModel::addTrigger(std::string_view text) {
    if (!canAddTrigger(text)) return false;
    std::vector<std::string> shown = displayTriggers();
    shown.push_back(text::trimmed(text));
    commitTriggers(shown);
    return true;
}

void TriggerWordEditorModel::removeTrigger(std::string_view word) {
    const std::string key = triggerWordKey(word);
    std::vector<std::string> shown = displayTriggers();
    std::erase_if(shown, [&](const std::string& each) { return triggerWordKey(each) == key; });
    commitTriggers(shown);
}

void TriggerWordEditorModel::commitTriggers(const std::vector<std::string>& shown) {
    const std::vector<std::string> stored = read_();
    std::set<std::string> shownKeys;
    for (const std::string& word : shownTriggerWords(stored, systemDefaults_, language_, false)) {
        shownKeys.insert(triggerWordKey(word));
    }
    std::vector<std::string> next;
    for (const std::string& entry : stored) {
        if (!shownKeys.contains(triggerWordKey(entry))) next.push_back(entry);
    }
    for (const std::string& word : shown) next.push_back(storedTriggerWord(word, systemDefaults_, language_));
    write_(normalizedWords(next));
}

}  // namespace corvanta
