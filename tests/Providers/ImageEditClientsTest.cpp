#include "Providers/GeminiImageClient.h"
#include "Providers/ImageEditClients.h"

#include "Foundation/Base64.h"
#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

using providers::ImageProvider;

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";

TEST(ImageEditBody, IsByteExact) {
    const std::string body = providers::buildImageEditBody("m", "sky purple", 1024, 1024, "hd", kPNG, "B");
    const std::string expected =
        "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nm\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nsky purple\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"size\"\r\n\r\n1024x1024\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nb64_json\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"quality\"\r\n\r\nhigh\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"edit.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        kPNG + "\r\n--B--\r\n";
    EXPECT_EQ(body, expected);

    const std::string plain = providers::buildImageEditBody("m", "p", 10, 20, "auto", "raw", "B");
    EXPECT_NE(plain.find("b64_json\r\n--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"edit.jpg\"\r\n"
                         "Content-Type: image/jpeg\r\n"),
              std::string::npos);
}

TEST(ImageEditBoundary, IsFreshEachTime) {
    const std::string a = providers::makeMultipartBoundary();
    EXPECT_TRUE(a.starts_with("Boundary-"));
    EXPECT_EQ(a.size(), 9u + 36u);
    EXPECT_NE(a, providers::makeMultipartBoundary());
}

class ImageEditTest : public GatewayFixture {
protected:
    ImageEditTest() {
        const std::string base = server.baseURL();
        configure([&](GatewaySettings& s) {
            s.endpoints.openRouterImageEditsURL = base + "/openrouter/api/v1/images/edits";
            s.endpoints.openAIImageEditsURL = base + "/openai/v1/images/edits";
            s.openRouterApiKey = "or-key";
            s.openRouterModel = "or-model";
            s.openAIApiKey = "oa-key";
            s.openAIImageModel = "oa-model";
            s.geminiApiKey = "gem-key";
            s.geminiImageModel = "img-model";
        });
    }
};

TEST_F(ImageEditTest, ProviderEditSendsTheMultipartUpload) {
    server.on("POST", "/openai/v1/images/edits")
        .reply(200, "application/json", R"({"data":[{"b64_json":")" + base64Encode(kPNG) + R"("}]})");
    EXPECT_EQ(providers::editProviderImage(*service->settings(), ImageProvider::openAI, "p", kPNG, 512, 512, "", {}),
              kPNG);
    const RecordedRequest request = onlyRequest();
    EXPECT_TRUE(request.header("Content-Type").starts_with("multipart/form-data; boundary=Boundary-"));
    EXPECT_FALSE(request.hasHeader("X-Title"));
    EXPECT_EQ(request.header("Authorization"), "Bearer oa-key");

    const providers::ProviderCall call = providers::buildProviderImageEditCall(
        *service->settings(), ImageProvider::openAI, "p", kPNG, 512, 512, "", "Boundary-X");
    EXPECT_EQ(call.headers.value("Content-Type"), "multipart/form-data; boundary=Boundary-X");
    EXPECT_EQ(call.body, providers::buildImageEditBody("oa-model", "p", 512, 512, "", kPNG, "Boundary-X"));
}

TEST_F(ImageEditTest, ProviderEditReportsTheEditMessages) {
    server.on("POST", "/openrouter/api/v1/images/edits").reply(200, "application/json", R"({"data":[{}]})");
    EXPECT_EQ(failureOf([&] {
                  providers::editProviderImage(*service->settings(), ImageProvider::openRouter, "p", kPNG, 1, 1, "", {});
              }),
              PollinationsError::parseError("No OpenRouter image edit payload found"));
    EXPECT_EQ(onlyRequest().header("X-Title"), "Corvanta");
}

TEST_F(ImageEditTest, GeminiModelIsOnePathSegment) {
    configure([](GatewaySettings& s) { s.geminiImageModel = "img/../model"; });
    EXPECT_EQ(providers::buildGeminiImageCall(*service->settings(), "p", std::nullopt).url,
              server.baseURL() + "/gemini/v1beta/models/img%2F..%2Fmodel:generateImage");
}

TEST_F(ImageEditTest, GeminiEditSendsTheSource) {
    server.on("POST", "/gemini/v1beta/models/img-model:generateImage")
        .reply(200, "application/json",
               R"({"predictions":[{"inline_data":{"data":")" + base64Encode(kPNG) + R"("}}]})");
    EXPECT_EQ(providers::editGeminiImage(*service->settings(), "p", kPNG, {}), kPNG);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.header("x-goog-api-key"), "gem-key");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(bodyOf(request), (Json{{"prompt", {{"text", "p"}, {"image", {{"mime_type", "image/png"},
                                                                           {"data", base64Encode(kPNG)}}}}},
                                     {"sampleCount", 1}}));
}

TEST_F(ImageEditTest, GeminiGenerationFailures) {
    const std::string path = "/gemini/v1beta/models/img-model:generateImage";
    server.on("POST", path).reply(403, "application/json", R"({"error":"denied"})").reply(200, "application/json", "[]")
        .reply(200, "application/json", "{}");
    const auto generate = [&] { providers::generateGeminiImage(*service->settings(), "p", {}); };
    EXPECT_EQ(failureOf(generate), PollinationsError::apiError(403, R"({"error":"denied"})"));
    EXPECT_EQ(failureOf(generate), PollinationsError::parseError("Invalid Gemini image response format"));
    EXPECT_EQ(failureOf(generate), PollinationsError::parseError("No Gemini image payload found"));
    configure([](GatewaySettings& s) { s.geminiImageModel = ""; });
    EXPECT_EQ(failureOf(generate), PollinationsError::configurationMissing("Gemini image model is required"));
    configure([](GatewaySettings& s) { s.geminiApiKey = ""; });
    EXPECT_EQ(failureOf(generate), PollinationsError::apiError(401, "Gemini API key not configured"));
    EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
}  // namespace corvanta::testing
