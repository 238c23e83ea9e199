#pragma once

// A workspace with the image tools' outside services played by one loopback server: the model
// gateway answers chats, image generations and edits the way OpenRouter does, and the metasearch
// client asks the same server.

#include "AI/SearxngService.h"
#include "Foundation/Base64.h"
#include "Foundation/Json.h"
#include "Providers/PollinationsService.h"
#include "support/FakeHttpServer.h"

#include "WorkspaceFixture.h"

#include <memory>

namespace corvanta::cowork::testing {

using corvanta::testing::FakeHttpServer;
using corvanta::testing::RecordedRequest;

inline constexpr const char* kChatPath = "/openrouter/chat/completions";
inline constexpr const char* kGenerationsPath = "/openrouter/images/generations";
inline constexpr const char* kEditsPath = "/openrouter/images/edits";
inline constexpr const char* kSearchPath = "/search";

// One chat request as the model saw it.
struct SeenChat {
    std::string system;
    std::string user;
    bool hasImage = false;
};

class ImageToolTest : public WorkspaceTest {
protected:
    ImageToolTest() {
        GatewaySettings settings;
        const std::string base = server.baseURL();
        settings.endpoints.openRouterChatCompletionsURL = base + kChatPath;
        settings.endpoints.openRouterImageGenerationsURL = base + kGenerationsPath;
        settings.endpoints.openRouterImageEditsURL = base + kEditsPath;
        settings.openRouterEnabled = true;
        settings.openRouterApiKey = "test-key";
        settings.openRouterModel = "test/model";
        gateway = std::make_unique<PollinationsService>(settings);
        searxng = std::make_unique<SearxngService>(base + kSearchPath);
    }

    ToolContext context(bool isEnglish = true) const {
        ToolServices services;
        services.gateway = gateway.get();
        services.searxng = searxng.get();
        services.models = {{PollinationsModel::openai}, {PollinationsModel::openai}};
        return ToolContext{services, isEnglish, {}, nullptr};
    }

    ToolResult tool(const std::string& action, const json& arguments, bool isEnglish = true) const {
        return dispatchTool(action, arguments, ws, true, context(isEnglish));
    }

    static std::string chatReply(const std::string& content) {
        return dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}});
    }
    static std::string imageReply(const std::string& bytes) {
        return dumpCompact(Json{{"data", Json::array({Json{{"b64_json", base64Encode(bytes)}}})}});
    }

    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    std::vector<SeenChat> chats() const {
        std::vector<SeenChat> seen;
        for (const RecordedRequest& request : requestsTo(kChatPath)) {
            SeenChat chat;
            const Json body = parseJson(request.body).valueOr(Json());
            for (const Json& message : body.value("messages", Json::array())) {
                std::string text;
                const Json& content = message["content"];
                if (content.is_string()) text = content.get<std::string>();
                for (const Json& part : content.is_array() ? content : Json::array()) {
                    if (part.value("type", "") == "text") text += part.value("text", "");
                    if (part.value("type", "") == "image_url") chat.hasImage = true;
                }
                (message.value("role", "") == "system" ? chat.system : chat.user) = text;
            }
            seen.push_back(chat);
        }
        return seen;
    }

    FakeHttpServer server;
    std::unique_ptr<PollinationsService> gateway;
    std::unique_ptr<SearxngService> searxng;
};

}  // namespace corvanta::cowork::testing
