#include "Foundation/Base64.h"
#include "Foundation/ImageKit.h"
#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

class GeminiClientTest : public GatewayFixture {
protected:
    GeminiClientTest() {
        configure([](GatewaySettings& s) { s.geminiApiKey = "gm-key"; });
    }
    static constexpr const char* kPath = "/gemini/v1beta/models/gemini-test:generateContent";

    std::string ask(const ChatPrompt& prompt, const std::optional<std::string>& image = std::nullopt,
                    bool jsonMode = false, std::string_view model = "gemini-test") {
        return service->requestGeminiText(model, prompt, image, jsonMode);
    }
};

TEST_F(GeminiClientTest, SendsTheDocumentedRequest) {
    server.on("POST", kPath).reply(200, "application/json",
                                   R"({"candidates":[{"content":{"parts":[{"text":"Hi "},{"text":"there"}]}}]})");
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string png = encodePng(picture).value();

    EXPECT_EQ(ask({"", "Hello", 0, 0.3f}), "Hi there");
    EXPECT_EQ(ask({"Be brief.", "Look", 128, 0.3f}, png, true), "Hi there");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kPath);
    EXPECT_EQ(requests[0].header("x-goog-api-key"), "gm-key");
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[0].query, "");  // the key never travels in the address
    EXPECT_EQ(bodyOf(requests[0]), Json::parse(R"({"contents":[{"role":"user","parts":[{"text":"Hello"}]}],
        "generationConfig":{"temperature":0.3}})"));
    EXPECT_EQ(bodyOf(requests[1]), (Json{
        {"contents", Json::array({Json{{"role", "user"}, {"parts", Json::array({
            Json{{"text", "Look"}},
            Json{{"inline_data", {{"mime_type", "image/png"}, {"data", base64Encode(png)}}}}})}}})},
        {"systemInstruction", Json{{"parts", Json::array({Json{{"text", "Be brief."}}})}}},
        {"generationConfig", Json{{"temperature", 0.3}, {"maxOutputTokens", 128}, {"responseMimeType", "application/json"}}},
    }));
}

TEST_F(GeminiClientTest, ModelNameStaysOnePathSegment) {
    server.on("POST", "/gemini/v1beta/models/../x:generateContent").reply(200, "application/json", R"({"text":"t"})");
    try {
        ask({"", "p", 0, 0.3f}, std::nullopt, false, "../x");
    } catch (const PollinationsError&) {
    }
    const RecordedRequest request = onlyRequest();
    EXPECT_TRUE(request.path.starts_with("/gemini/v1beta/models/")) << request.path;
}

TEST_F(GeminiClientTest, Failures) {
    struct Case {
        int status;
        std::string body;
        std::string description;
    };
    const Case cases[] = {
        {429, "quota exhausted", "API error (429): quota exhausted"},
        {200, R"(["not an object"])", "Parse error: Invalid Gemini response format"},
        {200, R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})", "Parse error: Invalid Gemini response format"},
    };
    auto route = server.on("POST", kPath);
    for (const Case& c : cases) route.reply(c.status, "application/json", c.body);
    for (const Case& c : cases) EXPECT_EQ(failureOf([&] { ask({"", "p", 0, 0.3f}); }).description(), c.description);

    configure([](GatewaySettings& s) { s.geminiApiKey = ""; });
    const PollinationsError missing = failureOf([&] { ask({"", "p", 0, 0.3f}); });
    EXPECT_EQ(missing.description(), "API error (401): Gemini API key not configured");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(GeminiClientTest, SlowReplyLosesTheRace) {
    server.on("POST", kPath).reply(200, "application/json", R"({"text":"late"})").delay(3s);
    configure([](GatewaySettings& s) { s.timeouts.textRequest = 150ms; });
    EXPECT_EQ(failureOf([&] { ask({"", "p", 0, 0.3f}); }).kind(), PollinationsError::Kind::requestTimedOut);
}

}  // namespace
}  // namespace corvanta::testing
