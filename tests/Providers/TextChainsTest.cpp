#include "Foundation/Base64.h"
#include "Foundation/ImageKit.h"
#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using M = PollinationsModel;

const std::string kGLMVisionFlash = "glm:glm-4v-flash";

bool carriesImage(const RecordedRequest& request) {
    return request.body.find("data:image/") != std::string::npos ||
           request.body.find("inline_data") != std::string::npos ||
           request.body.find("\"images\"") != std::string::npos;
}

std::string photo(int width = 8, int height = 6) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encodePng(image).value();
}

class TextChainsTest : public GatewayFixture {
protected:
    const ChatPrompt prompt{"system", "question", 2000, 0.7f};

    std::string generate(const std::optional<std::string>& image = std::nullopt, std::stop_token stop = {}) {
        return service->generateText(prompt, image, true, stop);
    }
    std::string request(M model, bool jsonMode = false, const std::optional<std::string>& image = std::nullopt) {
        return service->requestText(model, prompt, image, jsonMode);
    }
};

// ---- requestText ----

TEST_F(TextChainsTest, RequestTextWalksTheDefaultServiceFallbacksThenTheBuiltInPair) {
    struct Case {
        M model;
        bool jsonMode;
        Wire wire;
    };
    const Case cases[] = {
        {M::mistral, false, defaultChainWire({"mistral", "nova-fast", "openai", "deepseek"})},
        {M::mistral, true, defaultChainWire({"mistral", "openai", "nova-fast", "deepseek"})},
        {M::openaiFast, false, defaultChainWire({"openai-fast", "openai", "nova-fast", "mistral", "deepseek"})},
        {M::gemini, false, defaultChainWire({"gemini", "nova-fast", "mistral", "openai", "deepseek"})},
        {M::glmTextFlash, false, {kGLMTextOnWire}},
        {M::nvidiaNemotron, false, {kNvidiaOnWire}},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        const PollinationsError error = failureOf([&] { request(c.model, c.jsonMode); });
        EXPECT_EQ(error.kind(), PollinationsError::Kind::apiError);
        const Wire all = wire();
        EXPECT_EQ(Wire(all.begin() + static_cast<long>(seen), all.end()), c.wire) << rawValue(c.model);
        seen = all.size();
    }
    EXPECT_TRUE(logs.contains("[Pollinations] Text generation failed with nova-fast: API error (404)"));
    EXPECT_TRUE(logs.contains("[GLM] Fallback failed: API error (404)"));
    EXPECT_TRUE(logs.contains("[NVIDIA] Fallback failed: API error (404)"));
}

TEST_F(TextChainsTest, RequestTextReturnsTheFirstReplyAndSendsTheImageOnlyToImageModels) {
    server.on("POST", kDefaultChatPath).reply(500).reply(500).reply(200, "application/json", chatReply("third"));
    EXPECT_EQ(request(M::gemini, false, photo()), "third");
    EXPECT_EQ(wire(), (Wire{"pollinations:gemini", "pollinations:nova-fast", "pollinations:mistral"}));
    const auto requests = server.requests();
    EXPECT_TRUE(carriesImage(requests[0]));
    EXPECT_FALSE(carriesImage(requests[1]));
}

TEST_F(TextChainsTest, RequestTextRoutesToTheSwitchedOnProvider) {
    answerChat(kOpenAIChatPath, "from openai");
    answerChat(kDefaultChatPath, "from default");
    answerChat(kOpenRouterChatPath, "from openrouter");
    configure([](GatewaySettings& s) {
        s.openAIEnabled = true;
        s.openAIApiKey = "oa";
        s.openAITextModel = "gpt-test";
    });
    EXPECT_EQ(request(M::openai), "from openai");
    EXPECT_EQ(request(M::mistral), "from default");
    configure([](GatewaySettings& s) {
        s.openRouterEnabled = true;
        s.openRouterApiKey = "or";
        s.openRouterModel = "vendor/model";
    });
    EXPECT_EQ(request(M::glmTextFlash, true), "from openrouter");
    EXPECT_EQ(wire(), (Wire{"openai:gpt-test", "pollinations:mistral", "openrouter:vendor/model"}));
    EXPECT_EQ(bodyOf(server.requests()[2])["response_format"]["type"], "json_object");

    configure([](GatewaySettings& s) { s.openRouterModel = " "; });
    EXPECT_EQ(failureOf([&] { request(M::openai); }).description(), "OpenRouter model is required");
    EXPECT_EQ(failureOf([&] { generate(); }).description(), "OpenRouter model is required");
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(TextChainsTest, RequestTextFailsAtOnceWhenCancelled) {
    server.on("POST", kDefaultChatPath).reply(500).delay(5s);
    std::stop_source source;
    const std::jthread canceller = stopOnFirstRequest(source);
    const PollinationsError error =
        failureOf([&] { service->requestText(M::mistral, prompt, std::nullopt, false, source.get_token()); });
    EXPECT_TRUE(error.isCancellation());
    EXPECT_EQ(wire(), (Wire{"pollinations:mistral"}));
}

// ---- generateText ----

TEST_F(TextChainsTest, GenerateTextWithoutImageWalksTheTextModels) {
    EXPECT_EQ(failureOf([&] { generate(); }).description(), "API error (404): no reply scripted for this route");
    EXPECT_EQ(wire(), concat({{kNvidiaOnWire}, defaultChainWire({"openai", "nova-fast", "mistral", "deepseek"}), {kGLMVisionFlash}}));
    EXPECT_TRUE(logs.contains("[Pollinations] Text generation failed with NVIDIA Nemotron Nano 12B VL: "));
    EXPECT_FALSE(logs.contains("Retrying without image"));
}

TEST_F(TextChainsTest, GenerateTextWithImageTriesVisionModelsThenTheTextModelsWithoutIt) {
    failureOf([&] { generate(photo()); });
    const Wire visionStage = concat({{kNvidiaOnWire}, defaultChainWire({"openai", "nova-fast", "mistral", "deepseek"})});
    const Wire textStage = concat({{kNvidiaOnWire}, defaultChainWire({"openai", "nova-fast", "mistral", "deepseek"}), {kGLMVisionFlash}});
    EXPECT_EQ(wire(), concat({visionStage, textStage}));

    const auto requests = server.requests();
    EXPECT_TRUE(carriesImage(requests[0]));                      // NVIDIA with the image
    EXPECT_TRUE(carriesImage(requests[1]));                      // the default service's openai
    EXPECT_FALSE(carriesImage(requests[visionStage.size()]));    // the retry without the image
    EXPECT_TRUE(logs.contains("[Pollinations] All vision models failed. Retrying without image."));
    EXPECT_TRUE(logs.contains("[Pollinations] Text generation failed with GLM 4V Flash (no image): "));
}

TEST_F(TextChainsTest, GenerateTextSkipsAModelThatIgnoresTheImage) {
    answerChat(kNvidiaChatPath, "Sorry, I can't see images.");
    answerChat(kDefaultChatPath, "A cat on a mat.");
    EXPECT_EQ(generate(photo()), "A cat on a mat.");
    EXPECT_EQ(wire(), (Wire{kNvidiaOnWire, "pollinations:openai"}));
    EXPECT_TRUE(logs.contains("[Pollinations] NVIDIA Nemotron Nano 12B VL appears to ignore image input. Retrying."));
    EXPECT_TRUE(logs.contains("[Pollinations] Text generated with OpenAI"));

    // The same words answer a request without an image.
    EXPECT_EQ(generate(), "Sorry, I can't see images.");
}

TEST_F(TextChainsTest, GenerateTextSucceedsWithoutImageAfterTheVisionModelsFail) {
    configure([](GatewaySettings& s) {
        s.visionModels = {M::nvidiaNemotron};
        s.textModels = {M::glmTextFlash};
    });
    answerChat(kGLMChatPath, "text answer");
    EXPECT_EQ(generate(photo()), "text answer");
    EXPECT_EQ(wire(), (Wire{kNvidiaOnWire, kGLMTextOnWire}));
    EXPECT_TRUE(logs.contains("[Pollinations] Text generated with GLM 4 Flash 250414 (no image)"));
}

TEST_F(TextChainsTest, GenerateTextSkipsGLMError1210) {
    configure([](GatewaySettings& s) { s.textModels = {M::glmVisionFlash}; });
    server.on("POST", kGLMChatPath).reply(400, "application/json", R"({"error":{"code":"1210","message":"bad"}})");
    const PollinationsError error = failureOf([&] { generate(); });
    EXPECT_EQ(error.status(), 400);
    EXPECT_TRUE(logs.contains("[Pollinations] GLM error 1210. Skipping model."));

    configure([](GatewaySettings& s) { s.textModels.clear(); });
    EXPECT_EQ(failureOf([&] { generate(); }).kind(), PollinationsError::Kind::allModelsFailed);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(TextChainsTest, GenerateTextHonoursEachProviderSwitch) {
    struct Case {
        std::function<void(GatewaySettings&)> enable;
        const char* path;
        Wire wire;
        const char* noImageError;
    };
    const Case cases[] = {
        {[](GatewaySettings& s) { s.openRouterEnabled = true; s.openRouterApiKey = "k"; s.openRouterModel = "or/m"; },
         kOpenRouterChatPath, {"openrouter:or/m"}, "OpenRouter response indicates no image understanding"},
        {[](GatewaySettings& s) { s.openAIEnabled = true; s.openAIApiKey = "k"; s.openAITextModel = "gpt-x"; },
         kOpenAIChatPath, {"openai:gpt-x"}, "OpenAI response indicates no image understanding"},
        {[](GatewaySettings& s) { s.geminiEnabled = true; s.geminiApiKey = "k"; s.geminiTextModel = "gem"; },
         "/gemini/v1beta/models/gem:generateContent", {"gemini:"}, "Gemini response indicates no image understanding"},
    };
    for (const Case& c : cases) {
        rebuild();
        const bool gemini = std::string(c.path).starts_with("/gemini");
        const std::string denial = "I cannot view the image.";
        const std::string answer = gemini ? dumpCompact(Json{{"text", denial}}) : chatReply(denial);
        server.on("POST", c.path).reply(200, "application/json", answer).reply(200, "application/json", answer)
            .reply(503, "text/plain", "down");
        configure(c.enable);
        const std::size_t before = server.requests().size();
        EXPECT_EQ(failureOf([&] { generate(photo()); }).description(), c.noImageError);
        EXPECT_EQ(generate(), denial);  // without an image it is an answer
        EXPECT_EQ(failureOf([&] { generate(); }).description(), "API error (503): down");  // no fallback
        const Wire all = wire();
        EXPECT_EQ(Wire(all.begin() + static_cast<long>(before), all.end()), concat({c.wire, c.wire, c.wire}));
    }
}

TEST_F(TextChainsTest, GenerateTextUsesOllamaOnlyWithAnImage) {
    server.on("POST", kOllamaCloudChatPath).reply(200, "application/json", R"({"message":{"content":"ollama"}})");
    answerChat(kNvidiaChatPath, "nvidia");
    configure([](GatewaySettings& s) {
        s.ollamaEnabled = true;
        s.ollamaCloudModel = "cloud-model";
        s.ollamaCloudApiKey = "k";
    });
    EXPECT_EQ(generate(photo()), "ollama");
    EXPECT_EQ(generate(), "nvidia");
    EXPECT_EQ(wire(), (Wire{"ollama-cloud:cloud-model", kNvidiaOnWire}));
}

TEST_F(TextChainsTest, GenerateTextTriesTheCustomModelFirst) {
    configure([](GatewaySettings& s) {
        s.pollinationsCustomEnabled = true;
        s.pollinationsVisionModelOverride = "mistral";
    });
    server.on("POST", kDefaultChatPath).reply(500).reply(200, "application/json", chatReply("custom answer"));
    EXPECT_EQ(generate(), "custom answer");
    EXPECT_EQ(wire(), (Wire{"pollinations:mistral", "pollinations:nova-fast"}));
    EXPECT_TRUE(logs.contains("[Pollinations] Text generated with custom model mistral"));
}

TEST_F(TextChainsTest, GenerateTextFallsFromAFailedCustomModelToTheLists) {
    configure([](GatewaySettings& s) {
        s.pollinationsCustomEnabled = true;
        s.pollinationsVisionModelOverride = "openai";
        s.textModels = {M::glmTextFlash};
    });
    answerChat(kGLMChatPath, "glm answer");
    EXPECT_EQ(generate(), "glm answer");
    EXPECT_EQ(wire(), (Wire{"pollinations:openai", "pollinations:nova-fast", "pollinations:mistral",
                            "pollinations:deepseek", kGLMTextOnWire}));
    EXPECT_TRUE(logs.contains("[Pollinations] Custom Pollinations model failed: API error (404)"));
}

TEST_F(TextChainsTest, GenerateTextStopsWalkingWhenCancelled) {
    server.on("POST", kNvidiaChatPath).reply(500).delay(5s);
    std::stop_source source;
    const std::jthread canceller = stopOnFirstRequest(source);
    EXPECT_TRUE(failureOf([&] { generate(photo(), source.get_token()); }).isCancellation());
    EXPECT_EQ(wire(), (Wire{kNvidiaOnWire}));
    EXPECT_FALSE(logs.contains("Retrying without image"));
}

TEST_F(TextChainsTest, AttachedImagesAreBoundedBeforeAnyProviderSeesThem) {
    answerChat(kNvidiaChatPath, "seen");
    const std::string big = photo(2560, 1600);
    EXPECT_EQ(generate(big), "seen");
    const Json body = bodyOf(onlyRequest());
    const std::string url = body["messages"][1]["content"][1]["image_url"]["url"];
    ASSERT_TRUE(url.starts_with("data:image/jpeg;base64,")) << url.substr(0, 40);
    const std::optional<QSize> size = imagePixelSize(base64Decode(url.substr(23)).value());
    EXPECT_EQ(size, QSize(1280, 800));
}

// ---- The built-in fallback chain ----

TEST_F(TextChainsTest, FallbackChainAsksTheFirstConfiguredUserProviderAlone) {
    configure([](GatewaySettings& s) {
        s.openRouterEnabled = true;
        s.openRouterApiKey = "k";
        s.openRouterModel = "  ";  // passed over
        s.openAIEnabled = true;
        s.openAIApiKey = "k";
        s.openAITextModel = "gpt-x";
    });
    FallbackOutcome outcome = service->requestFallbackText(prompt, std::nullopt, false);
    EXPECT_FALSE(outcome.text);
    EXPECT_EQ(outcome.error->status(), 404);
    EXPECT_EQ(wire(), (Wire{"openai:gpt-x"}));  // neither GLM nor NVIDIA after a user provider
}

TEST_F(TextChainsTest, FallbackChainGoesFromGLMToNvidia) {
    answerChat(kNvidiaChatPath, "nvidia answer");
    configure([](GatewaySettings& s) { s.glmApiKey.reset(); });
    const FallbackOutcome outcome = service->requestFallbackText(prompt, photo(), true);
    EXPECT_EQ(outcome.text, "nvidia answer");
    EXPECT_TRUE(logs.contains("[GLM] Fallback failed: API error (401): GLM API key not configured"));
    const RecordedRequest nvidia = onlyRequest();
    EXPECT_EQ(nvidia.path, kNvidiaChatPath);
    EXPECT_TRUE(carriesImage(nvidia));
    EXPECT_FALSE(bodyOf(nvidia).contains("response_format"));  // JSON mode is not passed on

    rebuild();
    answerChat(kGLMChatPath, "glm answer");
    EXPECT_EQ(service->requestFallbackText(prompt, photo(), true).text, "glm answer");
    const RecordedRequest glm = server.requests().back();
    EXPECT_EQ(glm.path, kGLMChatPath);
    EXPECT_FALSE(carriesImage(glm));  // the GLM text model takes the text alone
    EXPECT_EQ(bodyOf(glm)["response_format"]["type"], "json_object");
}

}  // namespace
}  // namespace corvanta::testing
