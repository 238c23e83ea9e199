#include "Foundation/ImageKit.h"
#include "GatewayFixture.h"
#include "Providers/OpenAIStyleClients.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using M = PollinationsModel;

std::string pngOfColor(Qt::GlobalColor color) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(color);
    return encodePng(image).value();
}

Json imagePartJson(const std::string& image, bool detail) {
    Json url{{"url", providers::imageDataURL(image)}};
    if (detail) url["detail"] = "auto";
    return Json{{"type", "image_url"}, {"image_url", url}};
}

Json textPartJson(const std::string& text) { return Json{{"type", "text"}, {"text", text}}; }

class OpenAIStyleClientsTest : public GatewayFixture {
protected:
    OpenAIStyleClientsTest() {
        configure([](GatewaySettings& s) {
            s.openRouterApiKey = "or-key";
            s.openAIApiKey = "oa-key";
        });
    }
    const ChatPrompt plain{"", "Hello", 0, 0.2f};
    const ChatPrompt withSystem{"Be brief.", "Hello", 300, 0.7f};
};

TEST_F(OpenAIStyleClientsTest, OpenRouterRequest) {
    answerChat(kOpenRouterChatPath, "ok");
    const std::string red = pngOfColor(Qt::red), green = pngOfColor(Qt::green);
    service->requestOpenRouterText("vendor/model", plain, {}, false);
    service->requestOpenRouterText("vendor/model", withSystem, {red, green}, true);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer or-key");
    EXPECT_EQ(requests[0].header("X-Title"), "Corvanta");
    EXPECT_EQ(bodyOf(requests[0]), Json::parse(R"({"model":"vendor/model","temperature":0.2,
        "messages":[{"role":"user","content":"Hello"}]})"));
    const Json second = bodyOf(requests[1]);
    EXPECT_EQ(second["max_tokens"], 300);
    EXPECT_EQ(second["response_format"], Json::parse(R"({"type":"json_object"})"));
    EXPECT_EQ(second["messages"][0], Json::parse(R"({"role":"system","content":"Be brief."})"));
    EXPECT_EQ(second["messages"][1]["content"],
              Json::array({textPartJson("Hello"), imagePartJson(red, true), imagePartJson(green, true)}));
}

TEST_F(OpenAIStyleClientsTest, OpenAIRequest) {
    answerChat(kOpenAIChatPath, "ok");
    const std::string image = pngOfColor(Qt::red);
    service->requestOpenAIText("gpt-test", withSystem, image, false);

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.header("Authorization"), "Bearer oa-key");
    EXPECT_FALSE(request.hasHeader("X-Title"));
    const Json body = bodyOf(request);
    EXPECT_EQ(body["model"], "gpt-test");
    EXPECT_FALSE(body.contains("response_format"));
    EXPECT_EQ(body["messages"][1]["content"], Json::array({textPartJson("Hello"), imagePartJson(image, true)}));
}

TEST_F(OpenAIStyleClientsTest, NvidiaRequest) {
    answerChat(kNvidiaChatPath, "ok");
    const std::string image = pngOfColor(Qt::red);
    service->requestNvidiaText(M::nvidiaNemotron, {"", "  ", 0, 0.5f}, std::nullopt, std::nullopt, false);
    configure([](GatewaySettings& s) {
        s.nvidiaModelOverride = "custom/nemotron";
        s.nvidiaThinkEnabled = true;
    });
    service->requestNvidiaText(M::nvidiaNemotron, {"Sys", "Look", 64, 0.5f}, image, std::nullopt, false);
    service->requestNvidiaText(M::mistral, {"/THINK rest", "Look", 0, 0.5f}, image, std::nullopt, true);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer nvidia-built-in");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(bodyOf(requests[0]), Json::parse(R"({"model":"nvidia/nemotron-nano-12b-v2-vl","temperature":0.5,
        "stream":false,"top_p":1,"messages":[{"role":"system","content":"/no_think"},
        {"role":"user","content":"Describe the visual content."}]})"));
    const Json second = bodyOf(requests[1]);
    EXPECT_EQ(second["model"], "custom/nemotron");
    EXPECT_EQ(second["max_tokens"], 64);
    EXPECT_EQ(second["messages"][0]["content"], "/think\nSys");
    EXPECT_EQ(second["messages"][1]["content"], Json::array({textPartJson("Look"), imagePartJson(image, false)}));
    const Json third = bodyOf(requests[2]);  // no vision model: the image is dropped
    EXPECT_EQ(third["messages"][0]["content"], "/no_think\nrest");
    EXPECT_EQ(third["messages"][1]["content"], "Look");
}

TEST_F(OpenAIStyleClientsTest, NvidiaThinkDirective) {
    struct Case {
        const char* system;
        bool forceNoThink;
        bool thinkEnabled;
        const char* expected;
    };
    const Case cases[] = {
        {"", false, false, "/no_think"},
        {"  Sys  ", false, true, "/think\nSys"},
        {"/no_think keep", false, true, "/no_think keep"},
        {"/Think keep", false, false, "/Think keep"},
        {"/think rest", true, true, "/no_think\nrest"},
        {"/no_think", true, false, "/no_think"},
        {"/thinking hard", true, false, "/no_think\ning hard"},
        {"Sys", true, true, "/no_think\nSys"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(providers::nvidiaSystemPrompt(c.system, c.forceNoThink, c.thinkEnabled), c.expected) << c.system;
    }
}

TEST_F(OpenAIStyleClientsTest, GLMRequest) {
    answerChat(kGLMChatPath, "ok");
    const std::string image = pngOfColor(Qt::red);
    service->requestGLMText(M::glmTextFlash, plain, image, true);  // the text model drops the image
    service->requestGLMText(M::glmVision, withSystem, image, true);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer glm-key");
    EXPECT_EQ(bodyOf(requests[0]), Json::parse(R"({"model":"glm-4-flash-250414","temperature":0.2,"max_tokens":0,
        "response_format":{"type":"json_object"},"stream":false,"top_p":0.95,"do_sample":true,"tool_stream":false,
        "thinking":{"type":"enabled","clear_thinking":true},"messages":[{"role":"user","content":"Hello"}]})"));
    const Json vision = bodyOf(requests[1]);
    EXPECT_EQ(vision["response_format"], Json::parse(R"({"type":"text"})"));
    EXPECT_EQ(vision["messages"][1]["content"], Json::array({imagePartJson(image, false), textPartJson("Hello")}));

    const PollinationsError refused = failureOf([&] { service->requestGLMText(M::glmVisionFlash, plain, image, false); });
    EXPECT_EQ(refused.description(), "GLM model glm-4v-flash does not support base64 image input");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(OpenAIStyleClientsTest, MissingKeysFailBeforeAnythingIsSent) {
    configure([](GatewaySettings& s) {
        s.openRouterApiKey = "";
        s.openAIApiKey.reset();
        s.glmApiKey.reset();
        s.nvidiaEnabled = true;
        s.nvidiaApiKey = "   ";  // chosen because not empty, then blank after trimming
    });
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { service->requestOpenRouterText("m", plain, {}, false); }, "OpenRouter API key not configured"},
        {[&] { service->requestOpenAIText("m", plain, std::nullopt, false); }, "OpenAI API key not configured"},
        {[&] { service->requestGLMText(M::glmTextFlash, plain, std::nullopt, false); }, "GLM API key not configured"},
        {[&] { service->requestNvidiaText(M::nvidiaNemotron, plain, std::nullopt, std::nullopt, false); },
         "NVIDIA API key not configured"},
    };
    for (const auto& [call, message] : cases) {
        const PollinationsError error = failureOf(call);
        EXPECT_EQ(error.kind(), PollinationsError::Kind::apiError);
        EXPECT_EQ(error.status(), 401);
        EXPECT_EQ(error.message(), message);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OpenAIStyleClientsTest, ReplyReadingPerProvider) {
    using providers::ChatProvider;
    const auto response = [](long status, std::string body) {
        http::Response r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    const std::string parts = R"({"choices":[{"message":{"content":[{"text":"a"},{"value":"b"}]}}]})";
    const std::string empty = R"({"choices":[{"message":{"content":"","refusal":"no"}}]})";
    EXPECT_EQ(providers::readChatReply(ChatProvider::openAI, response(200, parts)), "ab");
    EXPECT_EQ(providers::readChatReply(ChatProvider::openRouter, response(200, empty)), "");
    EXPECT_EQ(providers::readChatReply(ChatProvider::glm, response(200, parts)), "a");
    struct Failure {
        ChatProvider provider;
        long status;
        std::string body;
        std::string description;
    };
    const Failure failures[] = {
        {ChatProvider::nvidia, 200, parts, "Parse error: Invalid NVIDIA response format"},
        {ChatProvider::openAI, 200, R"({"choices":[{}]})", "Parse error: Invalid OpenAI response format"},
        {ChatProvider::openRouter, 200, R"([1])", "Parse error: Invalid OpenRouter response format"},
        {ChatProvider::glm, 200, R"({"choices":[{"message":{"content":[]}}]})", "Parse error: Invalid GLM response format"},
        {ChatProvider::glm, 400, R"({"error":{"code":"1210"}})", R"(API error (400): {"error":{"code":"1210"}})"},
    };
    for (const Failure& f : failures) {
        EXPECT_EQ(failureOf([&] { providers::readChatReply(f.provider, response(f.status, f.body)); }).description(),
                  f.description)
            << f.body;
    }
    EXPECT_EQ(failureOf([&] { providers::readChatReply(ChatProvider::openAI, response(200, "<html>")); }).kind(),
              PollinationsError::Kind::invalidJSON);
}

TEST_F(OpenAIStyleClientsTest, OnlyTheRacedClientsReportRequestTimedOut) {
    answerChat(kGLMChatPath, "late");
    answerChat(kNvidiaChatPath, "late but fine");
    server.on("POST", kGLMChatPath).delay(600ms);
    server.on("POST", kNvidiaChatPath).delay(600ms);
    configure([](GatewaySettings& s) { s.timeouts.textRequest = 150ms; });

    EXPECT_EQ(failureOf([&] { service->requestGLMText(M::glmTextFlash, plain, std::nullopt, false); }).description(),
              "Request timed out");
    EXPECT_EQ(service->requestNvidiaText(M::nvidiaNemotron, plain, std::nullopt, std::nullopt, false), "late but fine");
}

TEST_F(OpenAIStyleClientsTest, CancellationEndsARacedRequest) {
    answerChat(kOpenAIChatPath, "late");
    server.on("POST", kOpenAIChatPath).delay(5s);
    std::stop_source source;
    const std::jthread canceller = stopOnFirstRequest(source);
    const PollinationsError error =
        failureOf([&] { service->requestOpenAIText("m", plain, std::nullopt, false, source.get_token()); });
    EXPECT_TRUE(error.isCancellation());
}

}  // namespace
}  // namespace corvanta::testing
