#include "Notch/NotchAssistantModel.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "Foundation/AtomicFile.h"
#include "Foundation/Base64.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTag = "NotchAssistant";
constexpr mode_t kFileMode = 0600;

// ---- Reading: any failure makes the whole file unreadable ----

struct Unreadable {
    std::string reason;
};

const Json& required(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    if (member == nullptr) throw Unreadable{"missing \"" + std::string(key) + "\""};
    return *member;
}

// An optional key: absent or null reads as none.
const Json* optionalMember(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    return member == nullptr || member->is_null() ? nullptr : member;
}

std::string stringOf(const Json& value, std::string_view key) {
    std::optional<std::string> text = asString(value);
    if (!text) throw Unreadable{"\"" + std::string(key) + "\" is not a string"};
    return std::move(*text);
}

std::string uuidOf(const Json& value, std::string_view key) {
    std::optional<std::string> uuid = parseUuid(stringOf(value, key));
    if (!uuid) throw Unreadable{"\"" + std::string(key) + "\" is not a UUID"};
    return std::move(*uuid);
}

TimePoint dateOf(const Json& value, std::string_view key) {
    std::optional<TimePoint> date = asDate(value);
    if (!date) throw Unreadable{"\"" + std::string(key) + "\" is not a date"};
    return *date;
}

const Json& arrayOf(const Json& value, std::string_view key) {
    if (!value.is_array()) throw Unreadable{"\"" + std::string(key) + "\" is not a list"};
    return value;
}

const Json& objectOf(const Json& value, std::string_view what) {
    if (!value.is_object()) throw Unreadable{std::string(what) + " is not an object"};
    return value;
}

CoworkSummary summaryFrom(const Json& json) {
    objectOf(json, "a Vodiro summary");
    CoworkSummary summary;
    for (const Json& step : arrayOf(required(json, "steps"), "steps")) {
        try {
            summary.steps.push_back(step.get<cowork::CoworkStepSummary>());
        } catch (const nlohmann::json::exception&) {
            throw Unreadable{"a Vodiro step is malformed"};
        }
    }
    for (const Json& file : arrayOf(required(json, "recentFiles"), "recentFiles"))
        summary.recentFiles.push_back(stringOf(file, "recentFiles"));
    if (const Json* workspace = optionalMember(json, "workspace")) summary.workspace = stringOf(*workspace, "workspace");
    if (const Json* output = optionalMember(json, "outputDirectory"))
        summary.outputDirectory = stringOf(*output, "outputDirectory");
    if (const Json* time = optionalMember(json, "executionTime")) {
        summary.executionTime = asDouble(*time);
        if (!summary.executionTime) throw Unreadable{"\"executionTime\" is not a number"};
    }
    return summary;
}

NotchAssistantMessage messageFrom(const Json& json) {
    objectOf(json, "a message");
    NotchAssistantMessage message;
    message.id = uuidOf(required(json, "id"), "id");
    const std::string role = stringOf(required(json, "role"), "role");
    if (role == "user") {
        message.role = NotchAssistantRole::user;
    } else if (role == "assistant") {
        message.role = NotchAssistantRole::assistant;
    } else {
        throw Unreadable{"unknown role \"" + role + "\""};
    }
    message.displayText = stringOf(required(json, "displayText"), "displayText");
    message.contextText = stringOf(required(json, "contextText"), "contextText");
    if (const Json* image = optionalMember(json, "imageData")) {
        std::optional<std::string> bytes = base64Decode(stringOf(*image, "imageData"));
        if (!bytes) throw Unreadable{"\"imageData\" is not Base64"};
        message.imageData = makeSharedBytes(std::move(*bytes));
    }
    if (const Json* summary = optionalMember(json, "coworkSummary")) message.coworkSummary = summaryFrom(*summary);
    return message;
}

NotchAssistantConversation conversationFrom(const Json& json) {
    objectOf(json, "a conversation");
    NotchAssistantConversation conversation;
    conversation.id = uuidOf(required(json, "id"), "id");
    conversation.title = stringOf(required(json, "title"), "title");
    conversation.createdAt = dateOf(required(json, "createdAt"), "createdAt");
    conversation.updatedAt = dateOf(required(json, "updatedAt"), "updatedAt");
    for (const Json& message : arrayOf(required(json, "messages"), "messages"))
        conversation.messages.push_back(messageFrom(message));
    return conversation;
}

// ---- Writing ----

Json toJSON(const CoworkSummary& summary) {
    Json json = Json::object();
    json["steps"] = summary.steps;
    json["recentFiles"] = summary.recentFiles;
    if (summary.workspace) json["workspace"] = *summary.workspace;
    if (summary.outputDirectory) json["outputDirectory"] = *summary.outputDirectory;
    if (summary.executionTime) json["executionTime"] = *summary.executionTime;
    return json;
}

Json toJSON(const NotchAssistantMessage& message) {
    Json json = Json::object();
    json["id"] = message.id;
    json["role"] = rawValue(message.role);
    json["displayText"] = message.displayText;
    json["contextText"] = message.contextText;
    if (message.imageData) json["imageData"] = base64Encode(*message.imageData);
    if (message.coworkSummary) json["coworkSummary"] = toJSON(*message.coworkSummary);
    return json;
}

Json toJSON(const NotchAssistantConversation& conversation) {
    Json messages = Json::array();
    for (const NotchAssistantMessage& message : conversation.messages) messages.push_back(toJSON(message));
    Json json = Json::object();
    json["id"] = conversation.id;
    json["title"] = conversation.title;
    json["createdAt"] = toReferenceSeconds(conversation.createdAt);
    json["updatedAt"] = toReferenceSeconds(conversation.updatedAt);
    json["messages"] = std::move(messages);
    return json;
}

template <class List>
auto findByID(List& list, const std::string& id) {
    return std::find_if(list.begin(), list.end(), [&](const auto& conversation) { return conversation.id == id; });
}

}  // namespace

std::string_view rawValue(NotchAssistantRole role) {
    return role == NotchAssistantRole::user ? "user" : "assistant";
}

bool operator==(const NotchAssistantMessage& a, const NotchAssistantMessage& b) {
    return sameBytes(a.imageData, b.imageData) && a.id == b.id && a.role == b.role && a.displayText == b.displayText &&
           a.contextText == b.contextText && a.coworkSummary == b.coworkSummary;
}

std::string encodeNotchAssistantSnapshot(const NotchAssistantSnapshot& snapshot) {
    Json conversations = Json::array();
    for (const NotchAssistantConversation& conversation : snapshot.conversations)
        conversations.push_back(toJSON(conversation));
    Json json = Json::object();
    json["conversations"] = std::move(conversations);
    if (snapshot.activeConversationID) json["activeConversationID"] = *snapshot.activeConversationID;
    return dumpCompact(json);
}

Expected<NotchAssistantSnapshot> decodeNotchAssistantSnapshot(std::string_view text) {
    Expected<Json> parsed = parseJson(text);
    if (!parsed) return Failure{"the file is not JSON: " + parsed.error().message};
    try {
        objectOf(*parsed, "the file");
        NotchAssistantSnapshot snapshot;
        for (const Json& conversation : arrayOf(required(*parsed, "conversations"), "conversations"))
            snapshot.conversations.push_back(conversationFrom(conversation));
        if (const Json* active = optionalMember(*parsed, "activeConversationID"))
            snapshot.activeConversationID = uuidOf(*active, "activeConversationID");
        return snapshot;
    } catch (const Unreadable& unreadable) {
        return Failure{unreadable.reason};
    }
}

std::vector<NotchAssistantConversation> mergeConversations(const std::vector<NotchAssistantConversation>& current,
                                                           const std::vector<NotchAssistantConversation>& loaded) {
    std::vector<NotchAssistantConversation> merged;
    std::unordered_map<std::string, std::size_t> indexByID;
    auto put = [&](const NotchAssistantConversation& conversation) {
        auto [found, inserted] = indexByID.try_emplace(conversation.id, merged.size());
        if (inserted) {
            merged.push_back(conversation);
        } else {
            merged[found->second] = conversation;
        }
    };
    for (const NotchAssistantConversation& conversation : loaded) put(conversation);
    for (const NotchAssistantConversation& conversation : current) {
        auto found = indexByID.find(conversation.id);
        if (found == indexByID.end() || conversation.updatedAt >= merged[found->second].updatedAt) put(conversation);
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    return merged;
}

std::string makeConversationTitle(std::string_view text) {
    return text::graphemePrefix(text::trimmed(text), kConversationTitleLength);
}

// ---- The model --------------------------------------------------------------------------------

NotchAssistantModel::NotchAssistantModel(const fs::path& storageDirectory, MainLoop& loop)
    : path_(storageDirectory / kFileName), loop_(loop), file_(std::make_unique<FileState>(FileState{path_})) {
    std::error_code ignored;
    fs::create_directories(storageDirectory, ignored);
    queue_.async([file = file_.get(), result = load_] {
        removeStaleTemporaryFiles(file->path);
        Expected<std::string> contents = readFile(file->path);
        if (!contents) {
            if (contents.error().errorNumber == ENOENT) return;
            // Whatever stands there cannot be read, so it is never replaced.
            file->writingDisabled = true;
            log({}, "Failed to load notch assistant history: " + contents.error().message);
            return;
        }
        Expected<NotchAssistantSnapshot> snapshot = decodeNotchAssistantSnapshot(*contents);
        if (snapshot) {
            result->snapshot = std::move(*snapshot);
            return;
        }
        log({}, "Failed to load notch assistant history: " + snapshot.error().message);
        if (auto moved = moveAsideCorrupt(file->path)) {
            log(kLogTag, "kept the unreadable file as " + moved->filename().string());
        } else {
            file->writingDisabled = true;
            log(kLogTag, "notch-assistant.json will not be saved: " + moved.error().message);
        }
    });
    queue_.async([link = loop_.link(), this, alive = std::weak_ptr<int>(alive_)] {
        link->post([this, alive] {
            if (alive.lock()) applyLoaded();
        });
    });
}

NotchAssistantModel::~NotchAssistantModel() = default;

NotchAssistantConversation NotchAssistantModel::newConversation() {
    const TimePoint now = std::chrono::system_clock::now();
    return NotchAssistantConversation{makeUuid(), "", now, now, {}};
}

void NotchAssistantModel::applyLoaded() {
    if (loaded_) return;
    loaded_ = true;
    std::optional<NotchAssistantSnapshot> snapshot = std::move(load_->snapshot);
    load_.reset();
    // A clear made before the file arrived drops what the file holds.
    if (clearedBeforeLoad_) snapshot.reset();
    std::vector<NotchAssistantConversation> loaded = snapshot ? std::move(snapshot->conversations)
                                                              : std::vector<NotchAssistantConversation>();
    if (conversations.value().empty()) {
        conversations.set(std::move(loaded));
    } else if (!loaded.empty()) {
        conversations.set(mergeConversations(conversations.value(), loaded));
    }
    if (!activeConversationID.value() && snapshot) activeConversationID.set(snapshot->activeConversationID);
    ensureActiveConversationID();
    if (saveRequestedBeforeLoad_) scheduleWrite();
}

const NotchAssistantConversation* NotchAssistantModel::activeConversation() const {
    const std::optional<std::string>& id = activeConversationID.value();
    if (!id) return nullptr;
    const auto& list = conversations.value();
    auto found = findByID(list, *id);
    return found == list.end() ? nullptr : &*found;
}

std::string NotchAssistantModel::ensureActiveConversationID() {
    if (const NotchAssistantConversation* active = activeConversation()) {
        refreshProcessingState();
        return active->id;
    }
    std::string id;
    if (conversations.value().empty()) {
        NotchAssistantConversation conversation = newConversation();
        id = conversation.id;
        conversations.set({std::move(conversation)});
    } else {
        id = conversations.value().front().id;
    }
    activeConversationID.set(id);
    refreshProcessingState();
    scheduleSave();
    return id;
}

std::vector<NotchAssistantMessage> NotchAssistantModel::messages(const std::optional<std::string>& id) const {
    const std::optional<std::string>& wanted = id ? id : activeConversationID.value();
    if (!wanted) return {};
    const auto& list = conversations.value();
    auto found = findByID(list, *wanted);
    return found == list.end() ? std::vector<NotchAssistantMessage>() : found->messages;
}

void NotchAssistantModel::resetInputState() {
    inputText.set("");
    pendingImageData.set(nullptr);
    errorText.set(std::nullopt);
    lastSendKey.reset();
    lastSendAt.reset();
}

void NotchAssistantModel::startNewConversation() {
    NotchAssistantConversation conversation = newConversation();
    const std::string id = conversation.id;
    std::vector<NotchAssistantConversation> list = conversations.value();
    list.insert(list.begin(), std::move(conversation));
    conversations.set(std::move(list));
    activeConversationID.set(id);
    resetInputState();
    processingStates_[id] = false;
    refreshProcessingState();
    scheduleSave();
}

void NotchAssistantModel::selectConversation(const std::string& id) {
    const auto& list = conversations.value();
    if (findByID(list, id) == list.end() || activeConversationID.value() == id) return;
    activeConversationID.set(id);
    refreshProcessingState();
    scheduleSave();
}

void NotchAssistantModel::deleteConversation(const std::string& id) {
    std::vector<NotchAssistantConversation> list = conversations.value();
    auto found = findByID(list, id);
    if (found == list.end()) return;
    const bool wasActive = activeConversationID.value() == id;
    processingStates_.erase(id);
    list.erase(found);
    if (list.empty()) {
        NotchAssistantConversation conversation = newConversation();
        const std::string newID = conversation.id;
        conversations.set({std::move(conversation)});
        activeConversationID.set(newID);
        refreshProcessingState();
    } else {
        const std::string first = list.front().id;
        conversations.set(std::move(list));
        if (wasActive) {
            activeConversationID.set(first);
            refreshProcessingState();
        }
    }
    if (wasActive) resetInputState();
    scheduleSave();
}

void NotchAssistantModel::clearAllConversations() {
    if (!loaded_) clearedBeforeLoad_ = true;
    NotchAssistantConversation conversation = newConversation();
    const std::string id = conversation.id;
    conversations.set({std::move(conversation)});
    activeConversationID.set(id);
    resetInputState();
    processingStates_.clear();
    refreshProcessingState();
    flushPendingSave();
}

void NotchAssistantModel::appendMessage(NotchAssistantMessage message, const std::string& conversationID,
                                        bool activate) {
    std::vector<NotchAssistantConversation> list = conversations.value();
    auto found = findByID(list, conversationID);
    if (found == list.end()) return;
    NotchAssistantConversation conversation = std::move(*found);
    list.erase(found);
    if (text::trimmed(conversation.title).empty() && message.role == NotchAssistantRole::user)
        conversation.title = makeConversationTitle(message.displayText);
    conversation.messages.push_back(std::move(message));
    conversation.updatedAt = std::chrono::system_clock::now();
    list.insert(list.begin(), std::move(conversation));
    conversations.set(std::move(list));
    if (activate) {
        activeConversationID.set(conversationID);
        refreshProcessingState();
    }
    scheduleSave();
}

void NotchAssistantModel::setProcessing(bool processing, const std::string& conversationID) {
    processingStates_[conversationID] = processing;
    if (activeConversationID.value() == conversationID) isProcessing.set(processing);
}

bool NotchAssistantModel::processingFlag(const std::string& conversationID) const {
    auto found = processingStates_.find(conversationID);
    return found != processingStates_.end() && found->second;
}

void NotchAssistantModel::refreshProcessingState() {
    bool processing = false;
    if (const std::optional<std::string>& id = activeConversationID.value()) {
        auto found = processingStates_.find(*id);
        processing = found != processingStates_.end() && found->second;
    }
    isProcessing.set(processing);
}

// ---- Saving -----------------------------------------------------------------------------------

void NotchAssistantModel::scheduleSave() {
    if (!loaded_) {
        // Writing now would replace the file with only what was made so far; the load saves.
        saveRequestedBeforeLoad_ = true;
        return;
    }
    scheduleWrite();
}

void NotchAssistantModel::scheduleWrite() {
    debouncer_.schedule([file = file_.get(),
                         snapshot = NotchAssistantSnapshot{conversations.value(), activeConversationID.value()}] {
        write(*file, snapshot);
    });
}

void NotchAssistantModel::flushPendingSave() {
    if (!onLoopThread()) {
        loop_.link()->post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) flushPendingSave();
        });
        return;
    }
    if (!loaded_) {
        queue_.sync([] {});  // the load was queued first, so its result is ready now
        applyLoaded();
    }
    scheduleWrite();
    debouncer_.flush();
}

void NotchAssistantModel::write(FileState& file, const NotchAssistantSnapshot& snapshot) {
    if (file.writingDisabled) return;
    if (auto written = writeFileAtomically(file.path, encodeNotchAssistantSnapshot(snapshot), kFileMode); !written)
        log({}, "Failed to save notch assistant history: " + written.error().message);
}

}  // namespace corvanta
