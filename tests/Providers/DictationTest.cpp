#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using M = PollinationsModel;

class DictationTest : public GatewayFixture {
protected:
    const ChatPrompt prompt{"Fix the dictation.", "helo wrld", 400, 0.2f};

    std::string dictate(std::stop_token stop = {}) { return service->requestDictationText(prompt, stop); }

    // The models named by the "Dictation request failed with" lines, in order.
    std::vector<std::string> failedDictationModels() const {
        const std::string marker = "Dictation request failed with ";
        std::vector<std::string> models;
        for (const std::string& line : logs.lines()) {
            const std::size_t at = line.find(marker);
            if (at != std::string::npos) {
                const std::size_t start = at + marker.size();
                models.push_back(line.substr(start, line.find(';', start) - start));
            }
        }
        return models;
    }
};

TEST_F(DictationTest, SpeedOrderWhenEverythingFails) {
    const PollinationsError error = failureOf([&] { dictate(); });
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(failedDictationModels(),
              (std::vector<std::string>{"Nova Fast", "NVIDIA Nemotron Nano 12B VL", "OpenAI Fast", "OpenAI", "GLM 4V Flash"}));
    const Wire novaFast = defaultChainWire({"nova-fast", "mistral", "openai", "deepseek"});
    EXPECT_EQ(wire(), concat({novaFast,
                              {kNvidiaOnWire},
                              defaultChainWire({"openai-fast", "openai", "nova-fast", "mistral", "deepseek"}),
                              defaultChainWire({"openai", "nova-fast", "mistral", "deepseek"}),
                              {"glm:glm-4v-flash"},
                              novaFast}));
    // The dictation's own NVIDIA request never asks the model to think.
    const auto requests = server.requests();
    const std::string system = bodyOf(requests[novaFast.size()])["messages"][0]["content"];
    EXPECT_EQ(system, "/no_think\nFix the dictation.");
}

TEST_F(DictationTest, QualityOrderAnswersFromTheFirstModelThatReplies) {
    configure([](GatewaySettings& s) { s.dictationModelPreference = DictationModelPreference::quality; });
    answerChat(kNvidiaChatPath, "hello world");
    // openai, openai-fast and nova-fast fail on the default service (and the built-in pair's GLM);
    // the built-in pair's NVIDIA answers the first of them.
    EXPECT_EQ(dictate(), "hello world");
    EXPECT_EQ(wire(), defaultChainWire({"openai", "nova-fast", "mistral", "deepseek"}));
    EXPECT_TRUE(failedDictationModels().empty());
    const Json body = bodyOf(server.requests().front());
    EXPECT_EQ(body["max_tokens"], 400);
    EXPECT_EQ(body["temperature"], 0.2);
}

TEST_F(DictationTest, QualityOrderNamesTheModelsItTries) {
    configure([](GatewaySettings& s) {
        s.dictationModelPreference = DictationModelPreference::quality;
        s.textModels = {M::glmTextFlash};
    });
    failureOf([&] { dictate(); });
    EXPECT_EQ(failedDictationModels(), (std::vector<std::string>{"OpenAI", "OpenAI Fast", "Nova Fast", "GLM 4 Flash 250414"}));
}

TEST_F(DictationTest, CustomModelIsTriedOnceBeforeTheFirstDefaultServiceModel) {
    configure([](GatewaySettings& s) {
        s.pollinationsCustomEnabled = true;
        s.pollinationsVisionModelOverride = "mistral";
    });
    server.on("POST", kDefaultChatPath).reply(500).reply(500).reply(500).reply(500).reply(200, "application/json",
                                                                                         chatReply("fixed"));
    EXPECT_EQ(dictate(), "fixed");
    EXPECT_EQ(wire(), (Wire{"pollinations:mistral", "pollinations:nova-fast", "pollinations:openai",
                            "pollinations:deepseek", "pollinations:nova-fast"}));
    EXPECT_TRUE(logs.contains("[Pollinations] Dictation custom model failed; falling back: API error (500)"));
    EXPECT_TRUE(logs.contains("[Pollinations] Text generation failed with deepseek: API error (500)"));
}

TEST_F(DictationTest, UserProviderServesTheWholeCall) {
    configure([](GatewaySettings& s) {
        s.openRouterEnabled = true;
        s.openRouterApiKey = "k";
        s.openRouterModel = "   ";  // passed over
        s.openAIEnabled = true;
        s.openAIApiKey = "k";
        s.openAITextModel = "gpt-x";
    });
    server.on("POST", kOpenAIChatPath).reply(502, "text/plain", "bad gateway");
    EXPECT_EQ(failureOf([&] { dictate(); }).description(), "API error (502): bad gateway");
    EXPECT_EQ(wire(), (Wire{"openai:gpt-x"}));
}

TEST_F(DictationTest, OllamaGetsNoLengthLimitOrTemperature) {
    server.on("POST", kOllamaLocalChatPath).reply(200, "application/json", R"({"message":{"content":"hello world"}})");
    configure([](GatewaySettings& s) {
        s.ollamaEnabled = true;
        s.ollamaMode = OllamaMode::local;
        s.ollamaLocalModel = "llama3";
    });
    EXPECT_EQ(dictate(), "hello world");
    EXPECT_EQ(bodyOf(onlyRequest()), Json::parse(R"({"model":"llama3","stream":false,"think":false,"messages":[
        {"role":"system","content":"Fix the dictation."},{"role":"user","content":"helo wrld"}]})"));
}

TEST_F(DictationTest, CancellationDuringTheFirstRequestEndsTheCallSilently) {
    server.on("POST", kDefaultChatPath).reply(500).delay(5s);
    std::stop_source source;
    const std::jthread canceller = stopOnFirstRequest(source);
    EXPECT_TRUE(failureOf([&] { dictate(source.get_token()); }).isCancellation());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(logs.lines().empty());
}

}  // namespace
}  // namespace corvanta::testing
