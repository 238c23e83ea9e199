#include "Providers/ImageGenerationClients.h"

#include "Foundation/Base64.h"
#include "Providers/ImagePayload.h"
#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

using providers::ImageProvider;

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
const std::string kJPEG = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg-body";

class ImageGenerationTest : public GatewayFixture {
protected:
    ImageGenerationTest() {
        const std::string base = server.baseURL();
        configure([&](GatewaySettings& s) {
            s.endpoints.openRouterImageGenerationsURL = base + "/openrouter/api/v1/images/generations";
            s.endpoints.openAIImageGenerationsURL = base + "/openai/v1/images/generations";
            s.openRouterApiKey = "or-key";
            s.openRouterModel = "or-model";
            s.openAIApiKey = "oa-key";
            s.openAIImageModel = "oa-model";
        });
    }

    std::string generate(ImageProvider provider, const std::string& quality = "hd") {
        return providers::generateProviderImage(*service->settings(), provider, "a fox", 1024, 768, quality, {});
    }
    std::string generateGLM(int width, int height, const std::string& quality = "hd") {
        return providers::generateGLMImage(*service->settings(), "a fox", width, height, quality, {});
    }
    static std::string dataReply(const Json& item) { return dumpCompact(Json{{"data", Json::array({item})}}); }
};

TEST_F(ImageGenerationTest, OpenRouterRequestAndDataURLReply) {
    server.on("POST", "/openrouter/api/v1/images/generations")
        .reply(200, "application/json", dataReply({{"b64_json", " data:image/png;base64," + base64Encode(kPNG)}}));
    EXPECT_EQ(generate(ImageProvider::openRouter), kPNG);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.header("Authorization"), "Bearer or-key");
    EXPECT_EQ(request.header("X-Title"), "Corvanta");
    EXPECT_EQ(bodyOf(request), (Json{{"model", "or-model"},
                                     {"prompt", "a fox"},
                                     {"size", "1024x768"},
                                     {"response_format", "b64_json"},
                                     {"quality", "high"}}));
}

TEST_F(ImageGenerationTest, OpenAIFallsBackFromUndecodableInlineToTheAddress) {
    const std::string imageURL = server.baseURL() + "/files/cat.png";
    server.on("POST", "/openai/v1/images/generations")
        .reply(200, "application/json", dataReply({{"b64_json", "@@@"}, {"url", " " + imageURL + " "}}));
    server.on("GET", "/files/cat.png").reply(200, "image/png", kPNG);
    EXPECT_EQ(generate(ImageProvider::openAI, ""), kPNG);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("X-Title"));
    EXPECT_FALSE(bodyOf(requests[0]).contains("quality"));
    EXPECT_EQ(requests[1].header("User-Agent"), "Corvanta/1.0");
}

TEST_F(ImageGenerationTest, ReplyFailures) {
    struct Case {
        int status;
        std::string body;
        PollinationsError expected;
    };
    const Case cases[] = {
        {429, "slow down", PollinationsError::apiError(429, "slow down")},
        {200, "[1]", PollinationsError::parseError("Invalid OpenAI image response format")},
        {200, R"({"data":[]})", PollinationsError::parseError("No OpenAI image payload found")},
        {200, R"({"data":[{"b64_json":"@@@"},{"b64_json":")" + base64Encode(kPNG) + R"("}]})",
         PollinationsError::parseError("No OpenAI image payload found")},
    };
    int index = 0;
    for (const Case& c : cases) {
        // one route per case: a route repeats its last reply
        const std::string path = "/openai/case" + std::to_string(index++);
        configure([&](GatewaySettings& s) { s.endpoints.openAIImageGenerationsURL = server.baseURL() + path; });
        server.on("POST", path).reply(c.status, "application/json", c.body);
        EXPECT_EQ(failureOf([&] { generate(ImageProvider::openAI); }), c.expected) << c.body;
    }
    configure([](GatewaySettings& s) { s.openAIImageModel = ""; });
    EXPECT_EQ(failureOf([&] { generate(ImageProvider::openAI); }),
              PollinationsError::configurationMissing("OpenAI image model is required"));
    configure([](GatewaySettings& s) { s.openRouterApiKey.reset(); });
    EXPECT_EQ(failureOf([&] { generate(ImageProvider::openRouter); }),
              PollinationsError::apiError(401, "OpenRouter API key not configured"));
}

TEST_F(ImageGenerationTest, GLMSendsTheAdjustedSizeAndTheQualityUnmapped) {
    server.on("POST", "/glm/api/paas/v4/images/generations")
        .reply(200, "application/json", R"({"data":"ignored"})")
        .reply(200, "application/json", dumpCompact(Json{{"data", Json::array({"data:image/png;base64," +
                                                                                base64Encode(kPNG)})}}));
    EXPECT_EQ(failureOf([&] { generateGLM(1024, 1024); }), PollinationsError::parseError("No GLM image payload found"));
    EXPECT_FALSE(logs.contains("Adjusted size"));
    EXPECT_EQ(generateGLM(1000, 1000, " hd "), kPNG);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer glm-key");
    EXPECT_EQ(getString(bodyOf(requests[0]), "size", ""), "1024x1024");
    EXPECT_EQ(bodyOf(requests[1]),
              (Json{{"model", "cogview-3-flash"}, {"prompt", "a fox"}, {"size", "1008x1008"}, {"quality", "hd"}}));
    EXPECT_TRUE(logs.contains("[GLM] Adjusted size to 1008x1008 for GLM constraints"));
}

TEST(GLMImageSize, FollowsTheSizeRule) {
    struct Case {
        int width, height;
        providers::GLMImageSize expected;
    };
    const Case cases[] = {
        {1024, 1024, {1024, 1024, false}}, {100, 100, {512, 512, true}},     {1000, 1000, {1008, 1008, true}},
        {1920, 1080, {1920, 1088, true}},  {2048, 2048, {1440, 1440, true}}, {2880, 2880, {1440, 1440, true}},
        {2000, 1500, {1664, 1248, true}},  {100, 3000, {512, 2880, true}},   {1024, 1792, {1024, 1792, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(providers::glmAdjustedSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(GLMImageItem, PicksTheFirstUsableShape) {
    EXPECT_EQ(providers::glmImageItem(Json::parse(R"({"data":[{"url":"a"},{"url":"b"}]})")), Json({{"url", "a"}}));
    EXPECT_EQ(providers::glmImageItem(Json::parse(R"({"data":{"url":"a"}})")), Json({{"url", "a"}}));
    EXPECT_EQ(providers::glmImageItem(Json::parse(R"({"data":[{"url":"a"},2]})")), Json({{"url", "a"}}));
    EXPECT_EQ(providers::glmImageItem(Json::parse(R"({"data":["u"]})")), Json({{"url", "u"}}));
    EXPECT_EQ(providers::glmImageItem(Json::parse(R"({"data":[]})")), std::nullopt);
    EXPECT_EQ(providers::glmImageItem(Json::parse(R"({"data":[3]})")), std::nullopt);
}

// ---- Payload extraction and download ----

TEST(InlineImageSearch, FindsImagesDepthFirst) {
    const std::string png64 = base64Encode(kPNG);
    const std::string jpeg64 = base64Encode(kJPEG);
    EXPECT_EQ(providers::findInlineImageData(Json{{"image", "data:image/png;base64," + png64}}), kPNG);
    EXPECT_EQ(providers::findInlineImageData(Json::parse(
                  R"({"a":[{"b":{"inline_data":{"data":")" + jpeg64 + R"("}}}]})")),
              kJPEG);
    // empty or non-image payloads are skipped and the search goes on
    EXPECT_EQ(providers::findInlineImageData(Json::parse(R"({"image":"","z":{"base64":")" + png64 + R"("}})")), kPNG);
    EXPECT_EQ(providers::findInlineImageData(Json{{"image", base64Encode("not an image")}}), std::nullopt);
    EXPECT_EQ(providers::findInlineImageData(Json::array({Json{{"b64_json", png64}}, Json{{"b64_json", jpeg64}}})),
              kPNG);
}

TEST(ImageAddressSearch, ReturnsAddressesAsTheyAre) {
    EXPECT_EQ(providers::findImageURLString(Json::parse(R"({"image":{"uri":"gs://x"}})")), "gs://x");
    EXPECT_EQ(providers::findImageURLString(Json::parse(R"({"url":" https://a/b "})")), " https://a/b ");
    EXPECT_EQ(providers::findImageURLString(Json::parse(R"({"x":[{"y":1},{"imageUrl":"u"}]})")), "u");
    EXPECT_EQ(providers::findImageURLString(Json::parse(R"({"x":1})")), std::nullopt);
}

TEST(DownloadCredentials, GoOnlyToExactProviderHostsOverHTTPS) {
    GatewaySettings s;
    s.glmApiKey = "glm";
    s.openAIApiKey = "oa";
    s.openRouterApiKey = "or";
    s.geminiApiKey = "gem";
    s.builtInPollinationsApiKey = "built-in";
    const auto auth = [&](const char* url) {
        const http::Headers h = providers::downloadCredentials(s, url);
        return h.value("Authorization").value_or(h.value("x-goog-api-key").value_or("-"));
    };
    EXPECT_EQ(auth("https://open.bigmodel.cn/f.png"), "Bearer glm");
    EXPECT_EQ(auth("https://gen.pollinations.ai/f.png"), "Bearer built-in");
    EXPECT_EQ(auth("https://api.openai.com/f.png"), "Bearer oa");
    EXPECT_EQ(auth("https://openrouter.ai/f.png"), "Bearer or");
    EXPECT_EQ(auth("https://generativelanguage.googleapis.com/f.png"), "gem");
    EXPECT_EQ(auth("https://storage.googleapis.com/f.png"), "-");
    EXPECT_EQ(auth("https://openai.evil.example/f.png"), "-");
    EXPECT_EQ(auth("https://api.openai.com.evil.example/f.png"), "-");
    EXPECT_EQ(auth("http://api.openai.com/f.png"), "-");
}

class ImageDownloadTest : public GatewayFixture {
protected:
    std::string download(const std::string& path) {
        return providers::downloadImageData(*service->settings(), server.baseURL() + path, {});
    }
};

TEST_F(ImageDownloadTest, ChecksStatusAndContentType) {
    configure([](GatewaySettings& s) {
        s.mcpEnabled = true;
        s.mcpServersHeader = "srv";
    });
    server.on("GET", "/ok").reply(200, "image/png", kPNG);
    server.on("GET", "/missing").reply(404, "text/plain", "gone");
    server.on("GET", "/page").reply(200, "text/html", "<html>");
    server.on("GET", "/untyped").reply(200, "", "whatever");
    EXPECT_EQ(download("/ok"), kPNG);
    EXPECT_FALSE(server.requests().front().hasHeader("X-MCP-Servers"));
    EXPECT_EQ(failureOf([&] { download("/missing"); }), PollinationsError::imageGenerationFailed(404));
    EXPECT_EQ(failureOf([&] { download("/page"); }), PollinationsError::invalidImageData());
    EXPECT_EQ(download("/untyped"), "whatever");
    EXPECT_EQ(failureOf([&] { providers::downloadImageData(*service->settings(), "file:///etc/passwd", {}); }),
              PollinationsError::invalidURL());
}

TEST_F(ImageDownloadTest, GLMItemReadsInlineDataThenTheAddress) {
    const GatewaySettings& s = *service->settings();
    server.on("GET", "/g.png").reply(200, "image/png", kPNG);
    EXPECT_EQ(providers::glmImageData(s, Json{{"url", "data:image/jpeg;base64," + base64Encode(kJPEG)}}, {}), kJPEG);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(providers::glmImageData(s, Json{{"b64_json", "@@"}, {"url_list", Json::array({server.baseURL() + "/g.png"})}}, {}),
              kPNG);
    const PollinationsError missing = PollinationsError::parseError("GLM image payload missing image data");
    EXPECT_EQ(failureOf([&] { providers::glmImageData(s, Json{{"url_list", Json::array()}}, {}); }), missing);
    EXPECT_EQ(failureOf([&] { providers::glmImageData(s, Json{{"b64_json", "@@"}}, {}); }), missing);
}

}  // namespace
}  // namespace corvanta::testing
