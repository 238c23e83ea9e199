#pragma once

// A Vodiro run against the scripted tools and the real gateway on a loopback server: every model
// request goes to the server's chat route (one HTTP request per model attempt), web searches to
// its search route.

#include "Cowork/CoworkService.h"
#include "Cowork/TaskLimiter.h"
#include "FakeCoworkTools.h"
#include "Foundation/Json.h"
#include "Foundation/ManualMainLoop.h"
#include "Providers/PollinationsService.h"
#include "Storage/StorageManager.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvanta::cowork::testing {

using corvanta::testing::FakeHttpServer;
using corvanta::testing::RecordedRequest;
using corvanta::testing::TempDir;

inline constexpr const char* kChatPath = "/chat/completions";
inline constexpr const char* kSearchPath = "/search";

// One chat request as the model saw it.
struct SeenRequest {
    std::string system;
    std::string user;
    bool hasImage = false;
    Json body;
};

inline SeenRequest seen(const RecordedRequest& request) {
    SeenRequest result;
    result.body = parseJson(request.body).valueOr(Json());
    const Json& messages = result.body["messages"];
    for (const Json& message : messages) {
        const Json& content = message["content"];
        std::string text;
        if (content.is_string()) {
            text = content.get<std::string>();
        } else if (content.is_array()) {
            for (const Json& part : content) {
                if (part.value("type", "") == "text") text += part.value("text", "");
                if (part.value("type", "") == "image_url") result.hasImage = true;
            }
        }
        (message.value("role", "") == "system" ? result.system : result.user) = text;
    }
    return result;
}

inline std::string chatReply(const std::string& content) {
    return dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}});
}

class CoworkRunFixture : public ::testing::Test {
protected:
    CoworkRunFixture() {
        GatewaySettings settings;
        settings.endpoints.openRouterChatCompletionsURL = server.baseURL() + kChatPath;
        settings.openRouterEnabled = true;
        settings.openRouterApiKey = "test-key";
        settings.openRouterModel = "test/model";
        gateway = std::make_unique<PollinationsService>(settings);
        const StoragePaths paths = StoragePaths::underBases(home / "config", home / "data");
        storage = std::make_unique<StorageManager>(StorageManager::Dependencies{paths, loop, nullptr, {}});
        rebuildService();
    }

    void rebuildService(CoworkModels models = oneModel()) {
        CoworkServiceOptions options;
        options.applicationSupportDirectory = home / "support";
        options.searxngBaseURL = server.baseURL() + kSearchPath;
        options.models = std::move(models);
        options.limiter = &limiter;
        options.routineSources = RoutineSources{};
        service = std::make_unique<CoworkService>(*gateway, tools, std::move(options));
    }

    // One text and one vision model keep the request counts of a run small.
    static CoworkModels oneModel() { return {{PollinationsModel::openai}, {PollinationsModel::openai}}; }

    // Queues model replies in order; the last one repeats.
    void replies(const std::vector<std::string>& contents) {
        auto route = server.on("POST", kChatPath);
        for (const std::string& content : contents) route.reply(200, "application/json", chatReply(content));
    }

    CoworkResult run(const std::string& task, std::stop_token stop = {}) {
        CoworkRunRequest request;
        request.task = task;
        request.isEnglish = true;
        return run(request, stop);
    }
    // Runs with the stored settings as they are now, unless the request carries its own.
    CoworkResult run(CoworkRunRequest request, std::stop_token stop = {}) {
        if (!request.settings) request.settings = storage->settings();
        return service->run(request, *storage, stop);
    }

    std::vector<SeenRequest> chatRequests() const {
        std::vector<SeenRequest> result;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path == kChatPath) result.push_back(seen(request));
        }
        return result;
    }

    std::vector<std::filesystem::path> runFolders() const {
        std::vector<std::filesystem::path> folders;
        const auto runs = home / "support" / "CoworkRuns";
        if (!std::filesystem::exists(runs)) return folders;
        for (const auto& entry : std::filesystem::directory_iterator(runs)) folders.push_back(entry.path());
        return folders;
    }

    TempDir home;
    FakeHttpServer server;
    ManualMainLoop loop;
    std::unique_ptr<PollinationsService> gateway;
    std::unique_ptr<StorageManager> storage;
    FakeCoworkTools tools{home / "workspace"};
    TaskLimiter limiter{8};
    std::unique_ptr<CoworkService> service;
};

}  // namespace corvanta::cowork::testing
