#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Cowork/CoworkRecords.h"
#include "Foundation/Dates.h"
#include "Foundation/Expected.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/SharedBytes.h"

namespace corvanta {

enum class NotchAssistantRole { user, assistant };

std::string_view rawValue(NotchAssistantRole role);

// The summary of the Vodiro run that produced a reply.
struct CoworkSummary {
    std::vector<cowork::CoworkStepSummary> steps;
    std::vector<std::string> recentFiles;
    std::optional<std::string> workspace;
    std::optional<std::string> outputDirectory;
    std::optional<double> executionTime;

    friend bool operator==(const CoworkSummary&, const CoworkSummary&) = default;
};

struct NotchAssistantMessage {
    std::string id;  // canonical upper-case UUID
    NotchAssistantRole role = NotchAssistantRole::user;
    std::string displayText;  // shown in the bubble
    std::string contextText;  // stands for the message in the history handed to the model
    SharedBytes imageData;    // null: no image
    std::optional<CoworkSummary> coworkSummary;

    // Equal when every field is, image bytes compared by content.
    friend bool operator==(const NotchAssistantMessage& a, const NotchAssistantMessage& b);
};

struct NotchAssistantConversation {
    std::string id;
    std::string title;  // empty until the first user message with text
    TimePoint createdAt;
    TimePoint updatedAt;
    std::vector<NotchAssistantMessage> messages;

    friend bool operator==(const NotchAssistantConversation&, const NotchAssistantConversation&) = default;
};

// The content of notch-assistant.json.
struct NotchAssistantSnapshot {
    std::vector<NotchAssistantConversation> conversations;
    std::optional<std::string> activeConversationID;
};

// The file's JSON: dates as reference-date seconds, UUIDs as text, images as Base64, absent
// optionals left out.
std::string encodeNotchAssistantSnapshot(const NotchAssistantSnapshot& snapshot);
// Strict: a missing required key, a value of the wrong type, a malformed UUID, date or Base64,
// or an unknown role makes the whole text unreadable. Unknown keys are ignored.
Expected<NotchAssistantSnapshot> decodeNotchAssistantSnapshot(std::string_view text);

// Conversations created in memory before the file loaded, merged with the loaded ones: one per id
// (the later `updatedAt` wins, the in-memory one on a tie; among loaded duplicates the last),
// newest first.
std::vector<NotchAssistantConversation> mergeConversations(const std::vector<NotchAssistantConversation>& current,
                                                           const std::vector<NotchAssistantConversation>& loaded);

// A conversation's title from a user message: the trimmed text cut to its first 32 characters
// (whole characters, so the title stays valid UTF-8); empty for a blank text.
inline constexpr std::size_t kConversationTitleLength = 32;
std::string makeConversationTitle(std::string_view text);

// The notch assistant's conversations and the chat tab's input state, with the per-conversation
// flags of running requests. The conversations live in notch-assistant.json in the application-
// support folder: read on the store's queue when the model is made (until then the model holds
// only what was made in memory, merged with the file when it arrives), saved 0.4 s after the last
// change (atomically, 0600, encoded on the queue) and flushed at termination.
//
// Nothing is written before the file has been read. A file that does not decode is moved aside
// ("<name>.corrupt-<time>") before the first save; one that cannot be read, or not moved aside, is
// never written in this run. A clear before the file arrives drops what it holds.
//
// Main loop only (the thread that makes the model), except flushPendingSave(), which may be called
// from any thread.
class NotchAssistantModel {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{400};
    static constexpr std::string_view kFileName = "notch-assistant.json";

    NotchAssistantModel(const std::filesystem::path& storageDirectory, MainLoop& loop);
    // Writes a pending save before returning.
    ~NotchAssistantModel();
    NotchAssistantModel(const NotchAssistantModel&) = delete;
    NotchAssistantModel& operator=(const NotchAssistantModel&) = delete;

    // A new conversation and one that receives a message move to the front. Code that edits
    // messages in place sets the list and calls scheduleSave().
    Published<std::vector<NotchAssistantConversation>> conversations;
    Published<std::optional<std::string>> activeConversationID;
    Published<std::string> inputText;
    Published<SharedBytes> pendingImageData;
    Published<bool> isProcessing{false};  // the active conversation's flag
    Published<std::optional<std::string>> errorText;
    Published<bool> coworkEnabled{false};
    Published<bool> webSearchEnabled{false};
    Published<bool> notesEnabled{false};
    // The send pipeline's duplicate guard.
    std::optional<std::string> lastSendKey;
    std::optional<TimePoint> lastSendAt;

    std::filesystem::path storageURL() const { return path_; }
    bool hasLoaded() const { return loaded_; }

    // The conversation named by activeConversationID; null when none is.
    const NotchAssistantConversation* activeConversation() const;
    // Keeps an active conversation: the named one, else the first, else a new empty one.
    std::string ensureActiveConversationID();
    // The messages of the conversation (the active one when no id is given); empty when none.
    std::vector<NotchAssistantMessage> messages(const std::optional<std::string>& id = std::nullopt) const;

    void startNewConversation();
    void selectConversation(const std::string& id);
    void deleteConversation(const std::string& id);
    // Leaves one new empty conversation and returns once the file holds it.
    void clearAllConversations();
    void appendMessage(NotchAssistantMessage message, const std::string& conversationID, bool activate);
    void setProcessing(bool processing, const std::string& conversationID);
    // Whether a request for the conversation is running.
    bool processingFlag(const std::string& conversationID) const;
    void refreshProcessingState();

    void scheduleSave();
    // Waits for the file to be read, then writes the current state at once; no older debounced
    // write follows. Off the loop's thread it only posts that work to the loop.
    void flushPendingSave();

private:
    struct LoadResult {
        std::optional<NotchAssistantSnapshot> snapshot;  // nullopt: missing or unreadable
    };
    struct FileState {
        std::filesystem::path path;
        bool writingDisabled = false;  // queue thread only
    };

    static NotchAssistantConversation newConversation();
    void applyLoaded();
    void scheduleWrite();
    void resetInputState();
    static void write(FileState& file, const NotchAssistantSnapshot& snapshot);  // queue thread
    bool onLoopThread() const { return std::this_thread::get_id() == loopThread_; }

    const std::filesystem::path path_;
    MainLoop& loop_;
    const std::thread::id loopThread_ = std::this_thread::get_id();
    std::map<std::string, bool> processingStates_;
    bool loaded_ = false;
    bool saveRequestedBeforeLoad_ = false;
    bool clearedBeforeLoad_ = false;
    std::shared_ptr<LoadResult> load_ = std::make_shared<LoadResult>();
    std::unique_ptr<FileState> file_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SerialQueue queue_{"NotchAssistant"};
    // Last: flushed before the rest goes away.
    Debouncer debouncer_{loop_, queue_, kSaveDelay};
};

}  // namespace corvanta
