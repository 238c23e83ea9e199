#include "Storage/HistoryEntry.h"

#include "Foundation/Identifiers.h"

namespace corvanta {
namespace {

void putIfPresent(OrderedJson& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

}  // namespace

OrderedJson toJSON(const HistoryEntry& entry) {
    OrderedJson object = OrderedJson::object();
    object["id"] = entry.id;
    object["timestamp"] = toReferenceSeconds(entry.timestamp);
    putIfPresent(object, "sceneID", entry.sceneID);
    putIfPresent(object, "sceneName", entry.sceneName);
    putIfPresent(object, "intent", entry.intent);
    putIfPresent(object, "appBundleID", entry.appBundleID);
    putIfPresent(object, "appName", entry.appName);
    putIfPresent(object, "windowTitle", entry.windowTitle);
    object["inputText"] = entry.inputText;
    object["outputText"] = entry.outputText;
    putIfPresent(object, "outputImagePath", entry.outputImagePath);
    putIfPresent(object, "inputImagePath", entry.inputImagePath);
    putIfPresent(object, "inputFileName", entry.inputFileName);
    object["wasReverted"] = entry.wasReverted;
    object["wasEdited"] = entry.wasEdited;
    putIfPresent(object, "editedText", entry.editedText);
    object["retryCount"] = entry.retryCount;
    return object;
}

std::optional<HistoryEntry> historyEntryFromJSON(const Json& value) {
    const std::optional<std::string> idText = getString(value, "id");
    const std::optional<std::string> id = idText ? parseUuid(*idText) : std::nullopt;
    const std::optional<TimePoint> timestamp = getDate(value, "timestamp");
    if (!id || !timestamp) return std::nullopt;

    HistoryEntry entry;
    entry.id = *id;
    entry.timestamp = *timestamp;
    entry.sceneID = getString(value, "sceneID");
    entry.sceneName = getString(value, "sceneName");
    entry.intent = getString(value, "intent");
    entry.appBundleID = getString(value, "appBundleID");
    entry.appName = getString(value, "appName");
    entry.windowTitle = getString(value, "windowTitle");
    entry.inputText = getString(value, "inputText", "");
    entry.outputText = getString(value, "outputText", "");
    entry.outputImagePath = getString(value, "outputImagePath");
    entry.inputImagePath = getString(value, "inputImagePath");
    entry.inputFileName = getString(value, "inputFileName");
    entry.wasReverted = getBool(value, "wasReverted", false);
    entry.wasEdited = getBool(value, "wasEdited", false);
    entry.editedText = getString(value, "editedText");
    entry.retryCount = getInt(value, "retryCount", 0);
    return entry;
}

}  // namespace corvanta
