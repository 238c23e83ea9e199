#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Task.h"
#include "History/HistoryBrowser.h"
#include "Storage/HistoryAttachment.h"

namespace corvanta {

class HistoryManager;
class MainLoop;
class RequestGenerator;
class StorageManager;
struct AttachmentIntakeResult;

// Continues recorded conversations: records a reply as a new entry showing "Thinking...", asks the
// model with a transcript of the conversation and writes the answer (or the error) into that
// entry; and reads attachments on a worker. Created once by the application; its work outlives
// the views that start it and is stopped when it goes away. Main loop only.
class HistoryConversationService {
public:
    // Runs on the loop when a reply ends: nullopt on an answer, else the error's description.
    using ReplyDone = std::function<void(std::optional<std::string> error)>;
    using IntakeDone = std::function<void(AttachmentIntakeResult)>;

    HistoryConversationService(MainLoop& loop, std::shared_ptr<HistoryManager> history,
                               std::shared_ptr<StorageManager> storage, std::shared_ptr<RequestGenerator> generator);
    // Stops the requests and reads still running; their entries keep what they show.
    ~HistoryConversationService();
    HistoryConversationService(const HistoryConversationService&) = delete;
    HistoryConversationService& operator=(const HistoryConversationService&) = delete;

    HistoryManager& history() const { return *history_; }
    StorageManager& storage() const { return *storage_; }
    MainLoop& loop() const { return loop_; }
    bool isEnglish() const;

    // Records the reply to `group` (its entries as the page shows them) and starts the request;
    // returns the new entry's id. The caller has checked that there is something to send and
    // that AI is on. `done` runs when the request ends, also when the entry was deleted meanwhile.
    std::string sendReply(const AppHistoryGroup& group, const std::string& text,
                          const std::optional<HistoryAttachment>& attachment, ReplyDone done);

    // Reads the file into an attachment on a worker; `done` runs on the loop.
    void importAttachment(std::filesystem::path file, IntakeDone done);

    // Requests and reads still running.
    std::size_t outstanding() const;

private:
    std::uint64_t track(TaskHandle handle);

    MainLoop& loop_;
    std::shared_ptr<HistoryManager> history_;
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<RequestGenerator> generator_;
    // The running tasks by number; each removes itself when it ends.
    std::shared_ptr<std::map<std::uint64_t, TaskHandle>> running_;
    std::uint64_t nextTask_ = 1;
};

// The reply area of one conversation: the typed reply, the pending attachment, the last error and
// whether a reply or a file read is running. Its completions reach it only while it lives; a reply
// whose pane went away still records its answer. Main loop only.
class HistoryConversationModel {
public:
    explicit HistoryConversationModel(std::shared_ptr<HistoryConversationService> service);
    ~HistoryConversationModel();
    HistoryConversationModel(const HistoryConversationModel&) = delete;
    HistoryConversationModel& operator=(const HistoryConversationModel&) = delete;

    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    const std::string& replyInput() const { return replyInput_; }
    void setReplyInput(std::string text);
    bool isSending() const { return isSending_; }
    bool isImporting() const { return isImporting_; }
    const std::optional<std::string>& sendError() const { return sendError_; }
    const std::optional<HistoryAttachment>& pendingAttachment() const { return pendingAttachment_; }
    void removeAttachment();
    bool isEnglish() const { return service_->isEnglish(); }

    // Something to send (typed text or an attachment), nothing running, not managing.
    bool canSend(bool isManaging) const;
    // Sends the reply to `group`: nothing when there is nothing to send or while managing; "AI is
    // disabled." when AI is off; else records it, clears the editor and the attachment and waits.
    void sendReply(const AppHistoryGroup& group, bool isManaging);
    // Reads the picked file on a worker; the result replaces the pending attachment, or the error
    // shows (keeping the attachment).
    void importFile(std::filesystem::path file);

private:
    void changed();

    std::shared_ptr<HistoryConversationService> service_;
    std::string replyInput_;
    bool isSending_ = false;
    bool isImporting_ = false;
    std::optional<std::string> sendError_;
    std::optional<HistoryAttachment> pendingAttachment_;
    std::function<void()> onChange_;
    std::shared_ptr<HistoryConversationModel*> self_;
};

}  // namespace corvanta
