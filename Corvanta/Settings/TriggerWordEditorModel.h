#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/AppLanguage.h"

namespace corvanta {

// The key words are compared by: trimmed, a leading "user:" (any case) removed and trimmed again,
// lower-cased.
std::string triggerWordKey(std::string_view word);

// The words a trigger-word list shows: the user words in stored order, then the built-in words of
// the stored list that suit the language and are long enough, de-duplicated. Without a match,
// `fallback` (when given) is shown instead; nothing is written back for it.
std::vector<std::string> shownTriggerWords(const std::vector<std::string>& stored,
                                           const std::vector<std::string>& systemDefaults, AppLanguage language,
                                           bool withFallback = true);

// The chips of a preview row: the first `maxPreview` words and, when words were cut, "+N".
struct TriggerPreview {
    std::vector<std::string> chips;
    std::optional<std::string> overflow;
};
TriggerPreview triggerPreview(const std::vector<std::string>& words, int maxPreview);

// Edits one stored trigger-word list while showing only the words of the interface language: adds
// and removes act on the shown words, and every stored word the editor does not show (other
// scripts, too-short built-in words) keeps its place and form. Each edit is written at once
// through `write`. Main loop only.
class TriggerWordEditorModel {
public:
    using Read = std::function<std::vector<std::string>()>;
    using Write = std::function<void(const std::vector<std::string>&)>;

    TriggerWordEditorModel(Read read, Write write, std::vector<std::string> systemDefaults, AppLanguage language);

    // The words shown as tags (the fallback while nothing stored is shown).
    std::vector<std::string> displayTriggers() const;
    // False for blank text and for text whose key equals a shown word's.
    bool canAddTrigger(std::string_view text) const;
    // Appends the trimmed text (as typed, a "user:" prefix included) and commits; false, nothing
    // written, when canAddTrigger() refuses it.
    bool addTrigger(std::string_view text);
    // Removes every shown word with the key of `word` and commits.
    void removeTrigger(std::string_view word);
    // Writes the stored list: the entries the editor does not show, in stored order and form, then
    // `shown` in stored form ("user:" before a built-in word the language filter would hide).
    void commitTriggers(const std::vector<std::string>& shown);

    AppLanguage language() const { return language_; }

private:
    Read read_;
    Write write_;
    std::vector<std::string> systemDefaults_;
    AppLanguage language_;
};

}  // namespace corvanta
