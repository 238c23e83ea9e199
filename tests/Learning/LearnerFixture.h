#pragma once

#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Learning/AdaptiveCloneLearner.h"
#include "Learning/AdaptivePromptLearner.h"
#include "Learning/CloneService.h"
#include "Providers/GatewayFixture.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::testing {

using namespace std::chrono_literals;

// The one text model of the learners' gateway: GLM's, one request per text call.
inline constexpr const char* kModelPath = kGLMChatPath;

// A settings store in a temporary folder, the gateway on a loopback server with one text model,
// and the learners built on demand over them.
class LearnerFixture : public GatewayFixture {
protected:
    LearnerFixture() {
        storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, nullptr, nullptr});
        GatewaySettings settings = loopbackSettings();
        settings.textModels = {PollinationsModel::glmTextFlash};
        gateway = std::make_shared<PollinationsService>(settings, "default-key", "glm-key");
    }

    ~LearnerFixture() override {
        promptLearner.reset();
        cloneLearner.reset();
    }

    const std::filesystem::path& folder() const { return storage->applicationSupportFolder(); }
    std::filesystem::path promptStateFile() const { return folder() / AdaptivePromptLearner::kStateFileName; }
    std::filesystem::path cloneStateFile() const { return folder() / AdaptiveCloneLearner::kStateFileName; }
    std::filesystem::path knowledgeFile() const { return folder() / AdaptiveCloneLearner::kKnowledgeBaseFileName; }

    void makePromptLearner(int interval, std::shared_ptr<HistoryManager> history = nullptr) {
        promptLearner = std::make_unique<AdaptivePromptLearner>(
            AdaptivePromptLearner::Dependencies{loop, storage, gateway, std::move(history), interval, folder()});
    }

    void makeCloneLearner(int interval) {
        clone = std::make_shared<CloneService>(gateway, "");
        cloneLearner = std::make_unique<AdaptiveCloneLearner>(
            AdaptiveCloneLearner::Dependencies{loop, storage, clone, interval, folder()});
    }

    void setSettings(const std::function<void(AppSettings&)>& change) { storage->updateSettings(change); }

    // Runs the loop until the condition holds (results come back from workers and queues).
    void waitFor(const std::function<bool()>& condition) { ASSERT_TRUE(loop.runUntil(condition, 10s)); }

    // Waits until the server saw `count` model requests and the learner is idle again.
    template <class Learner>
    void waitForUpdates(Learner& learner, std::size_t count) {
        waitFor([&] { return server.requests().size() >= count && !learner.isUpdating(); });
        // Whatever the finished update posted to the loop (its stored result) runs too.
        loop.runUntilIdle();
        EXPECT_EQ(server.requests().size(), count);
    }

    // The user message of a recorded chat request.
    static std::string userMessage(const RecordedRequest& request) {
        const Json body = bodyOf(request);
        for (const Json& message : body["messages"]) {
            if (getString(message, "role", "") == "user") {
                const Json& content = message["content"];
                if (content.is_string()) return content.get<std::string>();
                for (const Json& part : content) {
                    if (getString(part, "type", "") == "text") return getString(part, "text", "");
                }
            }
        }
        return "";
    }

    static std::string systemMessage(const RecordedRequest& request) {
        const Json body = bodyOf(request);
        for (const Json& message : body["messages"]) {
            if (getString(message, "role", "") == "system") return getString(message, "content", "");
        }
        return "";
    }

    static Json readJson(const std::filesystem::path& file) { return parseJson(TempDir::read(file)).valueOr(Json()); }

    ManualMainLoop loop;
    TempDir dir;
    std::shared_ptr<StorageManager> storage;
    std::shared_ptr<PollinationsService> gateway;
    std::shared_ptr<CloneService> clone;
    std::unique_ptr<AdaptivePromptLearner> promptLearner;
    std::unique_ptr<AdaptiveCloneLearner> cloneLearner;
};

}  // namespace corvanta::testing
