#include "Foundation/Http.h"
#include "Providers/GatewaySettings.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

using M = PollinationsModel;
using Models = std::vector<M>;

TEST(PollinationsModelTest, CatalogueRoundTripsAndFlagsMatchTheCapabilityColumns) {
    for (M model : kAllPollinationsModels) {
        EXPECT_EQ(pollinationsModelFromRawValue(rawValue(model)), model) << rawValue(model);
    }
    EXPECT_EQ(rawValue(M::nvidiaNemotron), "nvidia/nemotron-nano-12b-v2-vl");
    EXPECT_EQ(displayName(M::glmTextFlash), "GLM 4 Flash 250414");
    EXPECT_FALSE(pollinationsModelFromRawValue("OpenAI").has_value());

    Models imageCapable, attaches, glm;
    for (M model : kAllPollinationsModels) {
        if (isImageCapable(model)) imageCapable.push_back(model);
        if (attachesImageOnDefaultService(model)) attaches.push_back(model);
        if (isGLMModel(model)) glm.push_back(model);
    }
    EXPECT_EQ(imageCapable, (Models{M::openai, M::openaiFast, M::gemini, M::nvidiaNemotron, M::glmVision}));
    EXPECT_EQ(attaches,
              (Models{M::openai, M::openaiFast, M::gemini, M::nvidiaNemotron, M::glmVision, M::glmVisionFlash}));
    EXPECT_EQ(glm, (Models{M::glmTextFlash, M::glmVision, M::glmVisionFlash}));
}

TEST(PollinationsModelTest, PreferencesReadFromTheSettingsText) {
    EXPECT_EQ(ollamaModeFromSetting("local"), OllamaMode::local);
    EXPECT_EQ(ollamaModeFromSetting("  local\n"), OllamaMode::local);
    EXPECT_EQ(ollamaModeFromSetting("LOCAL"), OllamaMode::cloud);
    EXPECT_EQ(ollamaModeFromSetting(""), OllamaMode::cloud);
    EXPECT_EQ(visionPreferenceFromSetting("quality"), VisionModelPreference::quality);
    EXPECT_EQ(visionPreferenceFromSetting("Quality"), VisionModelPreference::speed);
    EXPECT_EQ(dictationPreferenceFromSetting("Quality"), DictationModelPreference::quality);
    EXPECT_EQ(dictationPreferenceFromSetting("fast"), DictationModelPreference::speed);
}

TEST(GatewaySettingsTest, InitialiserTrimsKeysAndFallsBackToTheBuiltInDefaultKey) {
    GatewaySettings settings;
    settings.builtInPollinationsApiKey = "built-in";
    settings.initialise(std::string(" \n"), std::string("  "), std::string(" \t"));
    EXPECT_EQ(settings.defaultPollinationsApiKey, "built-in");
    EXPECT_FALSE(settings.glmApiKey.has_value());
    EXPECT_FALSE(settings.nvidiaApiKey.has_value());
    EXPECT_FALSE(settings.nvidiaEnabled);

    settings.initialise(std::string(" own "), std::string(" glm "), std::string(" nv "));
    EXPECT_EQ(settings.defaultPollinationsApiKey, "own");
    EXPECT_EQ(settings.glmApiKey, "glm");
    EXPECT_EQ(settings.nvidiaApiKey, "nv");
    EXPECT_TRUE(settings.nvidiaEnabled);
}

TEST(GatewaySettingsTest, NothingIsCompiledInAsAKey) {
    GatewaySettings settings;
    settings.initialise(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(settings.defaultPollinationsApiKey, "");
    EXPECT_EQ(settings.resolvedDefaultServiceApiKey(), "");
    EXPECT_FALSE(settings.resolvedNvidiaApiKey().has_value());
    EXPECT_FALSE(settings.glmApiKey.has_value());
}

TEST(GatewaySettingsTest, VisionPreferenceRebuildsBothListsFromTheirDefaults) {
    GatewaySettings settings;
    settings.visionModelPreference = VisionModelPreference::quality;
    settings.applyVisionModelPreference();
    settings.applyVisionModelPreference();
    const Models quality{M::openai, M::glmVisionFlash, M::nvidiaNemotron};
    EXPECT_EQ(settings.textModels, quality);
    EXPECT_EQ(settings.visionModels, quality);

    settings.visionModelPreference = VisionModelPreference::speed;
    settings.applyVisionModelPreference();
    EXPECT_EQ(settings.textModels, (Models{M::nvidiaNemotron, M::openai, M::glmVisionFlash}));
}

TEST(GatewaySettingsTest, Normalisers) {
    using Text = std::optional<std::string>;
    struct Case {
        Text (*normalise)(const Text&);
        Text input;
        Text expected;
    };
    const Case cases[] = {
        {normalizeBaseURL, std::nullopt, std::nullopt},
        {normalizeBaseURL, " \n", std::nullopt},
        {normalizeBaseURL, " https://gen.example.com/// ", "https://gen.example.com"},
        {normalizeBaseURL, "///", ""},
        {normalizeModelOverride, " openai.pollinations ", "openai"},
        {normalizeModelOverride, "OpenAI.Pollinations", "OpenAI.Pollinations"},
        {normalizeModelOverride, "  ", std::nullopt},
        {normalizeMCPServersHeader, " a, ,b\n\n c ,", "a,b,c"},
        {normalizeMCPServersHeader, ", \n ,", std::nullopt},
        {normalizeMCPServersHeader, "{\n  \"servers\": [1, 2],\n  \"a\": \"x y\"\n}", R"({"servers":[1,2],"a":"x y"})"},
        {normalizeMCPServersHeader, "[not json,\n  second line ]", "[not json, second line ]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.normalise(c.input), c.expected) << c.input.value_or("<absent>");
    }
    EXPECT_EQ(compactJSONString("[ 1 , {\"b\" : true} ]"), "[1,{\"b\":true}]");
    EXPECT_FALSE(compactJSONString("\"text\"").has_value());
    EXPECT_FALSE(compactJSONString("{").has_value());
}

TEST(GatewaySettingsTest, ProviderChecksNeedSwitchModelAndKey) {
    GatewaySettings settings;
    settings.openRouterEnabled = true;
    settings.openRouterModel = "model";
    settings.openRouterApiKey = " ";
    EXPECT_FALSE(settings.isOpenRouterImageConfigured());
    settings.openRouterApiKey = "key";
    EXPECT_TRUE(settings.isOpenRouterImageConfigured());

    settings.openAIEnabled = true;
    settings.openAIApiKey = "key";
    settings.openAITextModel = "text-only";
    EXPECT_FALSE(settings.isOpenAIImageConfigured());
    settings.openAIImageModel = "image";
    EXPECT_TRUE(settings.isOpenAIImageConfigured());

    settings.geminiImageModel = "image";
    settings.geminiApiKey = "key";
    EXPECT_FALSE(settings.isGeminiImageConfigured());

    settings.ollamaEnabled = true;
    settings.ollamaCloudModel = "cloud-model";
    EXPECT_TRUE(settings.isOllamaConfigured());
    settings.ollamaMode = OllamaMode::local;
    EXPECT_FALSE(settings.isOllamaConfigured());
    settings.ollamaLocalModel = "llama";
    EXPECT_TRUE(settings.isOllamaConfigured());
}

TEST(GatewaySettingsTest, KeyResolution) {
    GatewaySettings settings;
    settings.builtInNvidiaApiKey = " built-in ";
    EXPECT_EQ(settings.resolvedNvidiaApiKey(), "built-in");
    settings.nvidiaApiKey = " own ";
    EXPECT_EQ(settings.resolvedNvidiaApiKey(), "built-in");  // not enabled
    settings.nvidiaEnabled = true;
    EXPECT_EQ(settings.resolvedNvidiaApiKey(), "own");
    settings.nvidiaApiKey = "   ";
    EXPECT_FALSE(settings.resolvedNvidiaApiKey().has_value());  // chosen, then blank
    settings.nvidiaApiKey = "";
    EXPECT_EQ(settings.resolvedNvidiaApiKey(), "built-in");

    settings.defaultPollinationsApiKey = "default";
    settings.pollinationsApiKey = " mine ";
    EXPECT_EQ(settings.resolvedDefaultServiceApiKey(), "default");
    settings.pollinationsCustomEnabled = true;
    EXPECT_EQ(settings.resolvedDefaultServiceApiKey(), " mine ");
    settings.pollinationsApiKey = " ";
    EXPECT_EQ(settings.resolvedDefaultServiceApiKey(), "default");
}

TEST(GatewaySettingsTest, DefaultServiceHostFollowsTheOverrideOnlyWhenCustomIsOn) {
    GatewaySettings settings;
    settings.endpoints.defaultServiceBaseURL = "https://Gen.Example.COM";
    settings.pollinationsBaseURLOverride = "https://mine.example.org";
    EXPECT_EQ(settings.defaultServiceHost(), "gen.example.com");
    settings.pollinationsCustomEnabled = true;
    EXPECT_EQ(settings.defaultServiceHost(), "mine.example.org");
    settings.pollinationsBaseURLOverride = normalizeBaseURL(std::string("///"));
    EXPECT_FALSE(settings.defaultServiceHost().has_value());
}

TEST(GatewaySettingsTest, ModelListDerivations) {
    EXPECT_EQ(imageCapableModels(defaultVisionModels(), true), (Models{M::nvidiaNemotron, M::openai}));
    EXPECT_EQ(imageCapableModels(defaultVisionModels(), false), defaultVisionModels());

    EXPECT_EQ(fallbackTextModels("openai-fast", false), (Models{M::openai, M::novaFast, M::mistral, M::deepseek}));
    EXPECT_EQ(fallbackTextModels(" mistral ", false), (Models{M::novaFast, M::openai, M::deepseek}));
    EXPECT_EQ(fallbackTextModels("deepseek", true), (Models{M::openai, M::novaFast, M::mistral}));

    GatewaySettings settings;
    EXPECT_EQ(settings.dictationModelOrder(settings.textModels),
              (Models{M::novaFast, M::nvidiaNemotron, M::openaiFast, M::openai, M::glmVisionFlash}));
    settings.dictationModelPreference = DictationModelPreference::quality;
    EXPECT_EQ(settings.dictationModelOrder(settings.textModels),
              (Models{M::openai, M::openaiFast, M::novaFast, M::nvidiaNemotron, M::glmVisionFlash}));

    EXPECT_EQ(settings.promptEnhancementModels(), (Models{M::nvidiaNemotron, M::openai}));
    settings.textModels = {M::glmVision, M::glmTextFlash};
    EXPECT_EQ(settings.promptEnhancementModels(), settings.textModels);
}

TEST(GatewaySettingsTest, MCPHeadersGoOnlyToConfiguredProviderHosts) {
    GatewaySettings settings;
    settings.endpoints.openAIChatCompletionsURL = "https://api.openai.example/v1/chat/completions";
    settings.mcpServersHeader = "a,b";
    settings.mcpApiKey = "token";
    const auto headersFor = [&](std::string_view url) {
        http::Headers headers;
        settings.applyMCPHeaders(headers, url);
        return headers;
    };
    EXPECT_TRUE(headersFor("https://api.openai.example/x").empty());  // MCP off

    settings.mcpEnabled = true;
    const http::Headers sent = headersFor("https://api.openai.example/v1/images/1.png");
    EXPECT_EQ(sent.value("X-MCP-Servers"), "a,b");
    EXPECT_EQ(sent.value("X-MCP-Token"), "token");
    EXPECT_FALSE(headersFor("https://cdn.api.openai.example/1.png").empty());  // a sub-domain
    for (const char* url : {"https://evil-api.openai.example/", "https://api.openai.example.evil.test/",
                            "https://openai.example/", "https://tmpfiles.example/api/upload/local", "not a url"}) {
        EXPECT_TRUE(headersFor(url).empty()) << url;
    }

    settings.mcpApiKey.reset();
    EXPECT_FALSE(headersFor("https://api.openai.example/").contains("X-MCP-Token"));
    settings.mcpApiKey = "token";
    settings.mcpServersHeader = "";
    EXPECT_TRUE(headersFor("https://api.openai.example/").empty());  // never the token alone
}

}  // namespace
}  // namespace corvanta
