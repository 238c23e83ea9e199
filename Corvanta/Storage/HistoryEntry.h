#pragma once

#include "Foundation/Dates.h"
#include "Foundation/Json.h"

#include <optional>
#include <string>

namespace corvanta {

// One recorded interaction. Stored in history.json as an object whose keys are the field names;
// absent optionals are left out, `timestamp` is seconds since 1 January 2001.
struct HistoryEntry {
    std::string id;  // UUID, canonical upper-case text
    TimePoint timestamp{};
    std::optional<std::string> sceneID;
    std::optional<std::string> sceneName;
    std::optional<std::string> intent;  // an IntentType raw value
    std::optional<std::string> appBundleID;
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    std::string inputText;
    std::string outputText;
    // Stored image paths: "history-images/<file>" relative to the history folder, or absolute.
    std::optional<std::string> outputImagePath;
    std::optional<std::string> inputImagePath;
    std::optional<std::string> inputFileName;
    bool wasReverted = false;
    bool wasEdited = false;
    std::optional<std::string> editedText;
    int retryCount = 0;

    bool operator==(const HistoryEntry&) const = default;
};

OrderedJson toJSON(const HistoryEntry& entry);

// Reads one stored entry. An entry needs a UUID `id` and a numeric `timestamp`; nullopt without
// them. Every other field falls back to its default when it is missing or of the wrong type.
std::optional<HistoryEntry> historyEntryFromJSON(const Json& value);

}  // namespace corvanta
