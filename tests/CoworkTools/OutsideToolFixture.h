#pragma once

// A workspace whose tools reach a loopback server: the model gateway answers chats there the way
// OpenRouter does, the metasearch client searches there, and page fetches go there.

#include "AI/SearxngService.h"
#include "Foundation/Json.h"
#include "Providers/PollinationsService.h"
#include "support/FakeHttpServer.h"

#include "WorkspaceFixture.h"

#include <memory>

namespace corvanta::cowork::testing {

class OutsideToolTest : public WorkspaceTest {
protected:
    static constexpr const char* kChat = "/chat/completions";
    static constexpr const char* kSearch = "/search";

    OutsideToolTest() {
        GatewaySettings settings;
        settings.endpoints.openRouterChatCompletionsURL = server.baseURL() + kChat;
        settings.openRouterEnabled = true;
        settings.openRouterApiKey = "test-key";
        settings.openRouterModel = "test/model";
        gateway = std::make_unique<PollinationsService>(settings);
        searxng = std::make_unique<SearxngService>(server.baseURL() + kSearch);
        services.gateway = gateway.get();
        services.searxng = searxng.get();
        services.httpIdleTimeout = std::chrono::milliseconds(500);
        services.httpDeadline = std::chrono::milliseconds(1500);
    }

    ToolResult call(const std::string& action, const json& arguments, bool webSearchEnabled = true,
                    std::stop_token stop = {}) const {
        return dispatchTool(action, arguments, ws, webSearchEnabled, ToolContext{services, true, stop, nullptr});
    }
    std::string url(const std::string& path) const { return server.baseURL() + path; }

    static std::string chatReply(const std::string& content) {
        return dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}});
    }

    corvanta::testing::FakeHttpServer server;
    std::unique_ptr<PollinationsService> gateway;
    std::unique_ptr<SearxngService> searxng;
    ToolServices services;
};

}  // namespace corvanta::cowork::testing
