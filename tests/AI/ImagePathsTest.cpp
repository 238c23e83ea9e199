#include "AI/WrenfoldAIService.h"

#include "Foundation/ImageKit.h"
#include "Platform/Fake/FakeVisionAnalyzer.h"
#include "Providers/GatewayFixture.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PromptOptimizers.h"
#include "RegionTestImages.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

using testing::FakeHttpServer;
using testing::kDefaultChatPath;
using testing::RecordedRequest;

const std::string kEdited = std::string("\x89PNG\r\n\x1a\n", 8) + "edited";
const std::string kGenerated = std::string("\x89PNG\r\n\x1a\n", 8) + "generated";
constexpr const char* kUploadPath = "/tempfile/api/upload/local";
constexpr const char* kDeletePath = "/tempfile/api/file/cap-7";

// The whole request pipeline over the real gateway, every service played by the loopback server.
class ImagePathsTest : public testing::GatewayFixture {
protected:
    ImagePathsTest() {
        const std::string base = server.baseURL();
        configure([&](GatewaySettings& s) { s.endpoints.tempfileHostBaseURL = base + "/tempfile"; });
        router->updateScenes(defaultScenes());
        ai = std::make_unique<WrenfoldAIService>(std::shared_ptr<const PollinationsService>(service.get(), [](auto*) {}),
                                                 router, vision);
    }

    // The default service's image GET (the server sees the prompt decoded).
    void answerImage(const std::string& prompt, const std::string& bytes) {
        server.on("GET", "/pollinations/image/" + prompt).reply(200, "image/png", bytes);
    }

    void answerUploads() {
        server.on("POST", kUploadPath).reply(200, "application/json", R"({"success":true,"files":[{"id":"cap-7"}]})");
        server.on("DELETE", kDeletePath).reply(200, "application/json", R"({"success":true})");
    }

    std::vector<RecordedRequest> requestsTo(std::string_view method, std::string_view pathPrefix) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == method && request.path.starts_with(pathPrefix)) found.push_back(request);
        }
        return found;
    }

    static CapturedContext screenshotContext(std::string screenshot, bool userProvided = false) {
        return CapturedContext{"", "com.example.viewer", "Viewer", "holiday.png", std::move(screenshot), std::nullopt,
                               userProvided};
    }

    template <class Error, class Call>
    static Error failureOf(Call call) {
        try {
            call();
        } catch (const Error& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail";
        throw std::logic_error("no failure");
    }

    std::shared_ptr<SceneRouter> router = std::make_shared<SceneRouter>();
    std::shared_ptr<FakeVisionAnalyzer> vision = std::make_shared<FakeVisionAnalyzer>();
    std::unique_ptr<WrenfoldAIService> ai;
    const QImage screen = testing::noiseImage(512, 256);
    const std::string screenshot = encodePng(screen).value();
};

TEST_F(ImagePathsTest, RemoveTheBackgroundEditsTheCroppedScreenshot) {
    answerChat(kDefaultChatPath, R"({"x":0.25,"y":0.25,"width":0.5,"height":0.5,"confidence":0.9})");
    answerUploads();
    const std::string finalPrompt = safeImagePrompt(cleanImagePrompt("remove the background"));
    answerImage(finalPrompt, kEdited);

    GenerationRequest request;
    request.input = "  remove the background ";
    request.context = screenshotContext(screenshot);
    request.imageSize = std::pair(640, 480);  // ignored by the edit path
    const GenerationResult result = ai->generate(request);

    EXPECT_EQ(result.imageData, kEdited);
    EXPECT_FALSE(result.text);
    ASSERT_TRUE(result.decisionObject);
    const DecisionObject& decision = *result.decisionObject;
    EXPECT_EQ(decision.intent, "edit");
    EXPECT_FLOAT_EQ(decision.intentConfidence, 0.7f);
    EXPECT_TRUE(decision.needsScreenshot);
    EXPECT_EQ(decision.outputType, OutputType::image);
    ASSERT_TRUE(decision.result.asImage());
    EXPECT_EQ(decision.result.asImage()->prompt, finalPrompt);
    EXPECT_EQ(decision.result.asImage()->size, ImageSize::medium);

    // The vision model saw the whole screenshot with the locator's prompt.
    const auto chats = requestsTo("POST", kDefaultChatPath);
    ASSERT_EQ(chats.size(), 1u);
    const Json chat = bodyOf(chats.front());
    EXPECT_EQ(chat["max_tokens"], 300);
    EXPECT_NEAR(chat["temperature"].get<double>(), 0.2, 1e-6);
    EXPECT_NE(chats.front().body.find("User request: remove the background"), std::string::npos);
    EXPECT_NE(chats.front().body.find("Return JSON only in this format"), std::string::npos);

    // The source went up once and was edited at 1024 × 1024.
    EXPECT_EQ(requestsTo("POST", kUploadPath).size(), 1u);
    const auto edits = requestsTo("GET", "/pollinations/image/");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_NE(edits.front().query.find("width=1024&height=1024"), std::string::npos);
    EXPECT_NE(edits.front().query.find("image="), std::string::npos);

    // That source is the located quarter of the screenshot, as PNG.
    const std::string source = ai->prepareEditSourceImage(screenshot, "remove the background", false);
    EXPECT_EQ(source.rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(imagePixelSize(source), QSize(256, 128));
    EXPECT_EQ(decodeImage(source).value().pixel(0, 0), screen.pixel(128, 64));
}

TEST_F(ImagePathsTest, EditWithoutARegionFailsBeforeUploading) {
    answerChat(kDefaultChatPath, "null");
    answerUploads();
    GenerationRequest request;
    request.input = "remove the background";
    request.context = screenshotContext(screenshot);
    const auto error = failureOf<ProcessingError>([&] { ai->generate(request); });
    EXPECT_EQ(error.kind(), ProcessingError::Kind::generationFailed);
    EXPECT_EQ(error.message(), "Image edit requires a cropped image region. No cropped image region detected.");
    EXPECT_TRUE(requestsTo("POST", kUploadPath).empty());

    // A picture the user supplied is edited whole instead.
    answerImage(safeImagePrompt(cleanImagePrompt("remove the background")), kEdited);
    request.context = screenshotContext(screenshot, true);
    EXPECT_EQ(ai->generate(request).imageData, kEdited);
    EXPECT_EQ(requestsTo("POST", kUploadPath).size(), 1u);
    EXPECT_EQ(ai->prepareEditSourceImage(screenshot, "remove the background", true), screenshot);
}

TEST_F(ImagePathsTest, EditSourceFailures) {
    // Undecodable bytes fail even when the user supplied them, without asking a model.
    const auto undecodable = failureOf<ProcessingError>([&] { ai->prepareEditSourceImage("not an image", "edit it", true); });
    EXPECT_EQ(undecodable.message(), "Image edit requires a cropped image region.");
    EXPECT_TRUE(server.requests().empty());

    // Every vision model failing: the user's picture comes back whole, a screenshot fails with
    // the gateway's description.
    EXPECT_EQ(ai->prepareEditSourceImage(screenshot, "edit it", true), screenshot);
    const auto failed = failureOf<ProcessingError>([&] { ai->prepareEditSourceImage(screenshot, "edit it", false); });
    EXPECT_TRUE(failed.message().starts_with("Image edit requires a cropped image region. ")) << failed.message();
    EXPECT_GT(failed.message().size(), std::string("Image edit requires a cropped image region. ").size());

    // A cancelled model call is passed on as it is, whatever the source.
    std::stop_source stopped;
    stopped.request_stop();
    const auto cancelled = failureOf<PollinationsError>(
        [&] { ai->prepareEditSourceImage(screenshot, "edit it", true, stopped.get_token()); });
    EXPECT_TRUE(cancelled.isCancellation());
}

TEST_F(ImagePathsTest, EditPrompt) {
    EXPECT_EQ(ai->prepareEditPrompt("Please draw a Cat, cute!", false), "cat cute");
    EXPECT_EQ(ai->prepareEditPrompt("  ", false), "  ");
    // The optimiser's one-line answer, trimmed.
    answerChat(kDefaultChatPath, "  Remove the background, keep the subject  ");
    EXPECT_EQ(ai->prepareEditPrompt("get rid of the background", true), "Remove the background, keep the subject");
}

TEST_F(ImagePathsTest, GenerationRequestReturnsTheGeneratedImage) {
    answerImage("a cat", kGenerated);
    GenerationRequest request;
    request.input = "Create an image of a cat";
    request.imageSize = std::pair(640, 480);
    const GenerationResult result = ai->generate(request);

    EXPECT_EQ(result.imageData, kGenerated);
    EXPECT_FALSE(result.text);
    ASSERT_TRUE(result.decisionObject);
    EXPECT_EQ(result.decisionObject->intent, "image");
    EXPECT_FLOAT_EQ(result.decisionObject->intentConfidence, 0.7f);
    EXPECT_EQ(result.decisionObject->sceneID, "image_generation");
    EXPECT_FLOAT_EQ(result.decisionObject->sceneConfidence, 0.5f);
    EXPECT_FALSE(result.decisionObject->needsScreenshot);
    // Cleaned, without the safety suffix, at the requested size.
    EXPECT_EQ(result.decisionObject->result.asImage()->prompt, "a cat");
    EXPECT_TRUE(logs.contains("[AIService] Detected image intent"));
    const auto images = requestsTo("GET", "/pollinations/image/");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(images.front().query.find("width=640&height=480"), std::string::npos);
    EXPECT_TRUE(requestsTo("POST", kDefaultChatPath).empty());
}

TEST_F(ImagePathsTest, EnhancedGenerationPromptIsOptimisedAndMadeSafe) {
    answerChat(kDefaultChatPath, "a fluffy cat on a sofa, soft light");
    const std::string prompt = safeImagePrompt("a fluffy cat on a sofa, soft light");
    answerImage(prompt, kGenerated);
    GenerationRequest request;
    request.input = "draw a cat";
    request.enhanceImagePrompt = true;
    const GenerationResult result = ai->generate(request);
    EXPECT_EQ(result.imageData, kGenerated);
    EXPECT_EQ(result.decisionObject->result.asImage()->prompt, prompt);
}

TEST_F(ImagePathsTest, GenerationFailureIsReportedAsGenerationFailed) {
    GenerationRequest request;
    request.input = "Create an image of a cat";
    const auto error = failureOf<ProcessingError>([&] { ai->generate(request); });
    EXPECT_EQ(error.kind(), ProcessingError::Kind::generationFailed);
    EXPECT_TRUE(error.description().starts_with("Generation failed: ")) << error.description();
}

TEST_F(ImagePathsTest, ToolCallReplyReturnsTheImageWithItsDecisionRecord) {
    answerChat(kDefaultChatPath, R"({"action":"dalle.text2im","action_input":{"prompt":"a red fox in snow"}})");
    answerImage("a red fox in snow", kGenerated);
    GenerationRequest request;
    request.input = "tell me about foxes";
    request.context = CapturedContext{"", "com.example.notes", "Notes", "Foxes", std::nullopt, std::nullopt, false};
    const GenerationResult result = ai->generate(request);

    EXPECT_EQ(result.imageData, kGenerated);
    EXPECT_FALSE(result.text);
    ASSERT_TRUE(result.decisionObject);
    EXPECT_EQ(result.decisionObject->intent, "image");
    EXPECT_FLOAT_EQ(result.decisionObject->intentConfidence, 0.6f);
    EXPECT_EQ(result.decisionObject->outputType, OutputType::image);
    EXPECT_EQ(result.decisionObject->result.asImage()->prompt, "a red fox in snow");
    // With a context the routed scene fills the record.
    EXPECT_NE(result.decisionObject->sceneID, "image_generation");
    const auto images = requestsTo("GET", "/pollinations/image/");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(images.front().query.find("width=1024&height=1024"), std::string::npos);
}

}  // namespace
}  // namespace corvanta
