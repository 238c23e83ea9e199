#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "AI/GenerationResult.h"
#include "AI/WrenfoldAIService.h"
#include "Cowork/CoworkRecords.h"
#include "Cowork/CoworkService.h"

namespace corvanta {

class MainLoop;
class NotchAssistantModel;
class NotchIslandModel;
class NotesManager;
class StorageManager;

// What the notch assistant asks of the services. Every call blocks and runs on a worker thread;
// the token fires when the application terminates. Tests stand in for each to record the requests.
struct NotchAssistantServices {
    std::function<GenerationResult(const GenerationRequest&, std::stop_token)> generate;
    // Formatted results, nullopt when nothing was found; a failure counts as nothing found.
    std::function<std::optional<std::string>(const std::string& query, int limit, std::stop_token)> searchWeb;
    std::function<cowork::CoworkResult(const cowork::CoworkRunRequest&, std::stop_token)> runCowork;
    // The image-prompt optimiser with safe content on; may throw.
    std::function<std::string(const std::string& request, std::stop_token)> optimizeImagePrompt;
    // A 1024 × 1024 picture in high quality from a prompt; throws on failure.
    std::function<std::string(const std::string& prompt, std::stop_token)> generateImage;
    // A picture asked of the text model: the image its tool-call reply requests, nullopt for a
    // reply in words. Throws on failure.
    std::function<std::optional<std::string>(const std::string& prompt, std::stop_token)> textImageReply;
    // The user-facing text of a failed run or generation; the error's own description when empty.
    std::function<std::string(const std::exception&)> describeError;
    // The learned writing style of the newest history entries.
    std::function<std::optional<std::string>(int limit)> styleSummary;
};

// The notch assistant's send: guards, the user's message, and one of three roads for it: a
// background change, a Vodiro run whose placeholder reply is replaced in place, or a chat reply
// (optionally with web-search results and the notes as a knowledge base). Requests run as tasks on
// the loop with the services on workers; they deliver into the conversation they started for,
// whichever is active by then, and nothing once the conversation is gone. Deleting, switching or
// hiding never cancels a request; terminate() and the destructor do, and then nothing is written.
//
// Main loop only.
class NotchAssistantPipeline {
public:
    static constexpr std::chrono::milliseconds kDuplicateWindow{400};
    static constexpr int kSearchLimit = 5;

    NotchAssistantPipeline(MainLoop& loop, NotchAssistantModel& model, NotchIslandModel& island,
                           std::shared_ptr<StorageManager> storage, const NotesManager* notes,
                           NotchAssistantServices services);
    ~NotchAssistantPipeline();
    NotchAssistantPipeline(const NotchAssistantPipeline&) = delete;
    NotchAssistantPipeline& operator=(const NotchAssistantPipeline&) = delete;

    // The send action of the assistant tab.
    void send();
    // Stops every running request; none writes anything afterwards.
    void terminate();

    // English unless the interface language is Simplified or Traditional Chinese.
    bool isEnglish() const;
    // The notes block for the model; nullopt while notes are switched off or blank.
    std::optional<std::string> notesContext(bool isEnglish) const;

    struct Core;

private:
    void startBackgroundGeneration(const std::string& description, bool isEnglish, const std::string& conversationID);

    std::shared_ptr<Core> core_;
};

}  // namespace corvanta
