#pragma once

#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Providers/PollinationsService.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::testing {

// Paths under which the loopback server plays each provider.
inline constexpr const char* kDefaultChatPath = "/pollinations/v1/chat/completions";
inline constexpr const char* kOpenAIChatPath = "/openai/v1/chat/completions";
inline constexpr const char* kOpenRouterChatPath = "/openrouter/api/v1/chat/completions";
inline constexpr const char* kGLMChatPath = "/glm/api/paas/v4/chat/completions";
inline constexpr const char* kNvidiaChatPath = "/nvidia/v1/chat/completions";
inline constexpr const char* kOllamaCloudChatPath = "/ollama-cloud/api/chat";
inline constexpr const char* kOllamaCloudTagsPath = "/ollama-cloud/api/tags";
inline constexpr const char* kOllamaLocalChatPath = "/ollama-local/api/chat";

// The wire names of the built-in fallback models.
inline const std::string kGLMTextOnWire = "glm:glm-4-flash-250414";
inline const std::string kNvidiaOnWire = "nvidia:nvidia/nemotron-nano-12b-v2-vl";

using Wire = std::vector<std::string>;

// What requestText puts on the wire for a default-service model when every request fails: the
// model and its fallbacks on the default service, then the built-in GLM and NVIDIA models.
inline Wire defaultChainWire(std::initializer_list<const char*> models) {
    Wire wire;
    for (const char* model : models) wire.push_back(std::string("pollinations:") + model);
    wire.push_back(kGLMTextOnWire);
    wire.push_back(kNvidiaOnWire);
    return wire;
}

inline Wire concat(std::initializer_list<Wire> parts) {
    Wire all;
    for (const Wire& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every provider of the gateway played by one loopback server, with keys for all built-ins.
class GatewayFixture : public ::testing::Test {
protected:
    GatewayFixture() { rebuild(); }

    GatewaySettings loopbackSettings() const {
        const std::string base = server.baseURL();
        GatewaySettings settings;
        settings.endpoints.defaultServiceBaseURL = base + "/pollinations";
        settings.endpoints.openAIChatCompletionsURL = base + kOpenAIChatPath;
        settings.endpoints.openRouterChatCompletionsURL = base + kOpenRouterChatPath;
        settings.endpoints.glmBaseURL = base + "/glm/api/paas/v4";
        settings.endpoints.nvidiaChatCompletionsURL = base + kNvidiaChatPath;
        settings.endpoints.geminiBaseURL = base + "/gemini/v1beta";
        settings.endpoints.ollamaCloudChatURL = base + kOllamaCloudChatPath;
        settings.endpoints.ollamaCloudTagsURL = base + kOllamaCloudTagsPath;
        settings.endpoints.ollamaLocalChatURL = base + kOllamaLocalChatPath;
        settings.builtInNvidiaApiKey = "nvidia-built-in";
        return settings;
    }

    // A fresh gateway over loopbackSettings() with the given start-up keys.
    void rebuild(std::optional<std::string> defaultKey = "default-key", std::optional<std::string> glmKey = "glm-key",
                 std::optional<std::string> nvidiaKey = std::nullopt) {
        service = std::make_unique<PollinationsService>(loopbackSettings(), defaultKey, glmKey, nvidiaKey);
    }

    void configure(const std::function<void(GatewaySettings&)>& change) { service->update(change); }

    static std::string chatReply(const std::string& content) {
        return dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}});
    }

    void answerChat(const char* path, const std::string& content) {
        server.on("POST", path).reply(200, "application/json", chatReply(content));
    }

    static Json bodyOf(const RecordedRequest& request) { return parseJson(request.body).valueOr(Json()); }

    // "provider:model" for every request on the wire, in order; the provider is the first path
    // segment and the model the body's "model" member.
    std::vector<std::string> wire() const {
        std::vector<std::string> calls;
        for (const RecordedRequest& request : server.requests()) {
            const std::string provider = request.path.substr(1, request.path.find('/', 1) - 1);
            calls.push_back(provider + ":" + getString(bodyOf(request), "model", ""));
        }
        return calls;
    }

    RecordedRequest onlyRequest() const {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    // Stops the source as soon as the server has received its first request.
    std::jthread stopOnFirstRequest(std::stop_source& source) {
        return std::jthread([this, &source] {
            server.waitForRequests(1, std::chrono::seconds(5));
            source.request_stop();
        });
    }

    // Runs the call and returns the gateway error it fails with.
    template <class Call>
    static PollinationsError failureOf(Call call) {
        try {
            call();
        } catch (const PollinationsError& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail";
        return PollinationsError::allModelsFailed();
    }

    FakeHttpServer server;
    std::unique_ptr<PollinationsService> service;
    ScopedLogCapture logs;
};

}  // namespace corvanta::testing
