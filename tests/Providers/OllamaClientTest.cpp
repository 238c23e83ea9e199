#include "Foundation/Base64.h"
#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

class OllamaClientTest : public GatewayFixture {
protected:
    std::string ask(const std::string& system, const std::optional<std::string>& image = std::nullopt) {
        return service->requestOllamaText(system, "Hello", image);
    }
};

TEST_F(OllamaClientTest, CloudChatRequest) {
    server.on("POST", kOllamaCloudChatPath).reply(200, "application/json", R"({"message":{"content":" hi "}})");
    configure([](GatewaySettings& s) {
        s.ollamaEnabled = true;
        s.ollamaCloudModel = "gpt-oss:120b";
        s.ollamaCloudApiKey = "cloud-key";
    });
    EXPECT_EQ(ask(""), " hi ");
    EXPECT_EQ(ask(" ", std::string("\x89PNG")), " hi ");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer cloud-key");
    EXPECT_EQ(bodyOf(requests[0]), Json::parse(R"({"model":"gpt-oss:120b","stream":false,"think":false,
        "messages":[{"role":"user","content":"Hello"}]})"));
    EXPECT_EQ(bodyOf(requests[1])["messages"],
              (Json::array({Json{{"role", "system"}, {"content", " "}},
                            Json{{"role", "user"}, {"content", "Hello"}, {"images", Json::array({base64Encode("\x89PNG")})}}})));
}

TEST_F(OllamaClientTest, LocalChatUsesTheBuiltInAddressAndTheKeyOnlyWhenSet) {
    server.on("POST", kOllamaLocalChatPath).reply(200, "application/json", R"({"response":"local"})");
    configure([](GatewaySettings& s) {
        s.ollamaMode = OllamaMode::local;
        s.ollamaLocalModel = "llama3";
    });
    EXPECT_EQ(ask("sys"), "local");
    configure([](GatewaySettings& s) { s.ollamaLocalApiKey = "local key"; });
    ask("sys");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kOllamaLocalChatPath);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer local key");
}

TEST_F(OllamaClientTest, ConfigurationErrorsComeBeforeAnyRequest) {
    const std::pair<std::function<void(GatewaySettings&)>, std::string> cases[] = {
        {[](GatewaySettings&) {}, "Ollama cloud model is required"},
        {[](GatewaySettings& s) { s.ollamaCloudModel = "m"; s.ollamaCloudApiKey = ""; }, "Ollama cloud API key is required"},
        {[](GatewaySettings& s) { s.ollamaMode = OllamaMode::local; }, "Ollama local model is required"},
        {[](GatewaySettings& s) { s.ollamaLocalModel = "m"; s.ollamaLocalEndpoint = ""; }, "Invalid URL"},
    };
    for (const auto& [change, description] : cases) {
        configure(change);
        EXPECT_EQ(failureOf([&] { ask(""); }).description(), description);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OllamaClientTest, ChatReplyShapes) {
    struct Case {
        int status;
        std::string body;
        std::string reply;  // when it succeeds
        std::string error;  // the description otherwise
    };
    const Case cases[] = {
        {200, R"({"message":{"content":""},"response":"ignored"})", "", ""},
        {200, R"({"message":{"role":"assistant"},"response":"fallback"})", "fallback", ""},
        {200, R"({"error":"model not loaded"})", "", "API error (200): model not loaded"},
        {200, R"({"done":true})", "", "Parse error: Invalid Ollama response format"},
        {404, "", "", "API error (404): "},
        {500, "\xc3\x28", "", "API error (500): Unknown error"},
    };
    configure([](GatewaySettings& s) {
        s.ollamaMode = OllamaMode::local;
        s.ollamaLocalModel = "llama3";
    });
    auto route = server.on("POST", kOllamaLocalChatPath);
    for (const Case& c : cases) route.reply(c.status, "application/json", c.body);
    for (const Case& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(ask(""), c.reply) << c.body;
        } else {
            EXPECT_EQ(failureOf([&] { ask(""); }).description(), c.error) << c.body;
        }
    }
}

TEST_F(OllamaClientTest, CloudModelList) {
    struct Case {
        std::string body;
        std::vector<std::string> names;
        std::string error;
    };
    const Case cases[] = {
        {R"({"models":[{"name":" b "},{"name":"a"},{"size":1},{"name":"a"},{"name":"B"}]})", {"B", "a", "b"}, ""},
        {R"({"tags":[{"name":"t"}]})", {"t"}, ""},
        {R"({"models":[" z ","y","y",""]})", {"y", "z"}, ""},
        {R"({"models":[]})", {}, "Parse error: No Ollama models found"},
        {R"([{"name":"x"}])", {}, "Parse error: Invalid Ollama model list response"},
    };
    auto route = server.on("GET", kOllamaCloudTagsPath);
    for (const Case& c : cases) route.reply(200, "application/json", c.body);
    configure([](GatewaySettings& s) {
        s.ollamaCloudApiKey = "cloud-key";
        s.ollamaLocalApiKey = "local-key";
    });
    for (const Case& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(service->fetchOllamaCloudModels(), c.names) << c.body;
        } else {
            EXPECT_EQ(failureOf([&] { service->fetchOllamaCloudModels(); }).description(), c.error) << c.body;
        }
    }
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.hasHeader("Authorization"));
    }
}

TEST_F(OllamaClientTest, CancellationEndsTheChat) {
    server.on("POST", kOllamaCloudChatPath).reply(200, "application/json", R"({"response":"late"})").delay(5s);
    configure([](GatewaySettings& s) {
        s.ollamaCloudModel = "m";
        s.ollamaCloudApiKey = "k";
    });
    std::stop_source source;
    const std::jthread canceller = stopOnFirstRequest(source);
    EXPECT_TRUE(
        failureOf([&] { service->requestOllamaText("", "p", std::nullopt, source.get_token()); }).isCancellation());
}

}  // namespace
}  // namespace corvanta::testing
