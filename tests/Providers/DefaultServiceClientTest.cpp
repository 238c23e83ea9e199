#include "Foundation/ImageKit.h"
#include "GatewayFixture.h"

#include <thread>

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

std::string tinyPng() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return encodePng(image).value();
}

class DefaultServiceClientTest : public GatewayFixture {
protected:
    std::string ask(std::string_view model, bool includeImage, const std::optional<std::string>& image,
                    bool jsonMode = false, std::stop_token stop = {}) {
        return service->requestPollinationsText(model, includeImage, {"", "Hello", 0, 0.7f}, image, jsonMode, stop);
    }
};

TEST_F(DefaultServiceClientTest, SendsTheDocumentedChatRequest) {
    answerChat(kDefaultChatPath, "Hi there ");
    EXPECT_EQ(ask("mistral", true, std::nullopt), "Hi there ");  // untrimmed

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kDefaultChatPath);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer default-key");
    EXPECT_FALSE(request.hasHeader("X-MCP-Servers"));
    const Json body = bodyOf(request);
    EXPECT_EQ(body, Json::parse(R"({"model":"mistral","max_tokens":0,"temperature":0.7,
        "messages":[{"role":"system","content":""},{"role":"user","content":"Hello"}]})"));
}

TEST_F(DefaultServiceClientTest, AttachesTheImageOnlyWhenAskedAndAsksForJSON) {
    answerChat(kDefaultChatPath, "ok");
    const std::string png = tinyPng();
    ask("openai", true, png, true);
    ask("mistral", false, png);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json withImage = bodyOf(requests[0]);
    EXPECT_EQ(withImage["response_format"], Json::parse(R"({"type":"json_object"})"));
    EXPECT_EQ(withImage["messages"][1]["content"],
              (Json::array({Json{{"type", "text"}, {"text", "Hello"}},
                            Json{{"type", "image_url"},
                                 {"image_url", {{"url", providers::imageDataURL(png)}, {"detail", "auto"}}}}})));
    EXPECT_TRUE(std::string(withImage["messages"][1]["content"][1]["image_url"]["url"]).starts_with("data:image/png;base64,"));
    const Json withoutImage = bodyOf(requests[1]);
    EXPECT_EQ(withoutImage["messages"][1]["content"], "Hello");
    EXPECT_FALSE(withoutImage.contains("response_format"));
}

TEST_F(DefaultServiceClientTest, CustomSettingsChooseBaseURLAndKey) {
    server.on("POST", "/custom/v1/chat/completions").reply(200, "application/json", chatReply("custom"));
    answerChat(kDefaultChatPath, "default");

    configure([](GatewaySettings& s) {
        s.pollinationsCustomEnabled = true;
        s.pollinationsApiKey = "user-key";
    });
    EXPECT_EQ(ask("m", false, std::nullopt), "default");  // no override: the default base, the user's key
    configure([&](GatewaySettings& s) { s.pollinationsBaseURLOverride = server.baseURL() + "/custom"; });
    EXPECT_EQ(ask("m", false, std::nullopt), "custom");
    configure([](GatewaySettings& s) { s.pollinationsApiKey = "  "; });
    ask("m", false, std::nullopt);
    rebuild(std::nullopt);  // no key anywhere
    ask("m", false, std::nullopt);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer user-key");
    EXPECT_EQ(requests[1].path, "/custom/v1/chat/completions");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer default-key");
    EXPECT_FALSE(requests[3].hasHeader("Authorization"));
}

TEST_F(DefaultServiceClientTest, MCPHeadersFollowTheAuthentication) {
    answerChat(kDefaultChatPath, "ok");
    configure([](GatewaySettings& s) {
        s.mcpEnabled = true;
        s.mcpServersHeader = "srv1,srv2";
        s.mcpApiKey = "mcp-token";
    });
    ask("m", false, std::nullopt);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.header("X-MCP-Servers"), "srv1,srv2");
    EXPECT_EQ(request.header("X-MCP-Token"), "mcp-token");
}

TEST_F(DefaultServiceClientTest, ReadsEachReplyShape) {
    struct Case {
        int status;
        std::string body;
        std::string reply;           // when it succeeds
        std::string error;           // the error description otherwise
    };
    const std::string message = R"({"choices":[{"message":)";
    const Case cases[] = {
        {200, message + R"({"refusal":"  I won't.  ","content":"x"}}]})", "I won't.", ""},
        {200, message + R"({"refusal":"   ","content":"content"}}]})", "content", ""},
        {200, message + R"({"content":[{"type":"text","text":"hal"},{"type":"text","text":"f"}]}}]})", "half", ""},
        {200, message + R"({"content":"  \n "}}]})", "", "Pollinations m returned empty content"},
        {200, message + R"({"content":12}}]})", "", "Parse error: Invalid response format"},
        {200, R"({"choices":[]})", "", "Parse error: Invalid response format"},
        {200, R"({"choices":[{"text":"no message"}]})", "", "Parse error: Invalid response format"},
        {201, R"({"created":true})", "", R"(API error (201): {"created":true})"},
        {503, "\xff\xfe busy", "", "API error (503): Unknown error"},
    };
    auto route = server.on("POST", kDefaultChatPath);
    for (const Case& c : cases) route.reply(c.status, "application/json", c.body);
    for (const Case& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(ask("m", false, std::nullopt), c.reply) << c.body;
        } else {
            EXPECT_EQ(failureOf([&] { ask("m", false, std::nullopt); }).description(), c.error) << c.body;
        }
    }
}

TEST_F(DefaultServiceClientTest, MalformedJSONFailsAsInvalidJSON) {
    server.on("POST", kDefaultChatPath).reply(200, "application/json", "{\"choices\": [");
    EXPECT_EQ(failureOf([&] { ask("m", false, std::nullopt); }).kind(), PollinationsError::Kind::invalidJSON);
}

TEST_F(DefaultServiceClientTest, SlowReplyLosesTheRace) {
    // The reply would come only after the test (the server's waits end when it stops): the time-out
    // ends the request, however slowly a busy machine runs it.
    server.on("POST", kDefaultChatPath).reply(200, "application/json", chatReply("late")).delay(10min);
    configure([](GatewaySettings& s) { s.timeouts.textRequest = 200ms; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { ask("m", false, std::nullopt); }).description(), "Request timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5min);
}

TEST_F(DefaultServiceClientTest, CancellationEndsTheRequestAtOnce) {
    server.on("POST", kDefaultChatPath).reply(200, "application/json", chatReply("late")).delay(10min);
    std::stop_source source;
    const std::jthread canceller = stopOnFirstRequest(source);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(failureOf([&] { ask("m", false, std::nullopt, false, source.get_token()); }).isCancellation());
    // It did not wait for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5min);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(failureOf([&] { ask("m", false, std::nullopt, false, stopped.get_token()); }).isCancellation());
    EXPECT_EQ(server.requests().size(), 1u);  // nothing sent for the stopped token
}

TEST_F(DefaultServiceClientTest, NoKeyOrTokenIsEverLogged) {
    configure([](GatewaySettings& s) {
        s.mcpEnabled = true;
        s.mcpServersHeader = "srv";
        s.mcpApiKey = "mcp-secret";
    });
    // Every request fails (nothing is scripted), so the chain logs every failure on its way.
    failureOf([&] { service->requestText(PollinationsModel::mistral, {"s", "p", 0, 0.7f}, std::nullopt, false); });
    EXPECT_GE(logs.lines().size(), 5u);
    for (const char* secret : {"default-key", "glm-key", "nvidia-built-in", "mcp-secret"}) {
        EXPECT_FALSE(logs.contains(secret)) << secret;
    }
}

}  // namespace
}  // namespace corvanta::testing
