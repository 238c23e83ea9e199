#include "CoworkRunFixture.h"

#include "Cowork/ModelFallback.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Task.h"
#include "Providers/PollinationsError.h"

#include <QImage>

#include <thread>

namespace corvanta::cowork::testing {
namespace {

using M = PollinationsModel;

class ModelFallbackTest : public CoworkRunFixture {
protected:
    std::string ask(const CoworkModels& models, std::optional<std::string> image = std::nullopt,
                    std::stop_token stop = {}) {
        ModelRequest request{"system", "prompt", std::move(image), 700, 0.2f, false};
        return generateWithModelFallback(*gateway, models, request, stop);
    }
    static std::string png() {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return encodePng(image).value();
    }
    std::size_t requestCount() const { return chatRequests().size(); }
};

TEST_F(ModelFallbackTest, FailingTextRequestMakesThreeAttemptsPerModel) {
    server.on("POST", kChatPath).reply(500, "text/plain", "down");
    EXPECT_THROW(ask(CoworkModels{}), PollinationsError);
    EXPECT_EQ(requestCount(), 18u);  // 6 text models x 3 attempts
}

TEST_F(ModelFallbackTest, ReplyAfterFailuresIsReturnedUntrimmed) {
    server.on("POST", kChatPath).reply(500).reply(500).reply(500).reply(200, "application/json", chatReply(" hi \n"));
    EXPECT_EQ(ask(CoworkModels{}), " hi \n");
    EXPECT_EQ(requestCount(), 4u);  // the second model answers at its first attempt
}

TEST_F(ModelFallbackTest, ImageRefusalMovesOnToTheNextVisionModelAtOnce) {
    server.on("POST", kChatPath)
        .reply(200, "application/json", chatReply("I can't see images."))
        .reply(200, "application/json", chatReply("A blue square."));
    EXPECT_EQ(ask(CoworkModels{}, png()), "A blue square.");
    EXPECT_EQ(requestCount(), 2u);
}

TEST_F(ModelFallbackTest, EveryVisionModelDecliningGivesUnsupportedImageInput) {
    server.on("POST", kChatPath).reply(200, "application/json", chatReply("Sorry, I cannot view images."));
    try {
        ask(CoworkModels{}, png());
        ADD_FAILURE() << "no error";
    } catch (const CoworkError& error) {
        EXPECT_EQ(error.kind(), CoworkError::Kind::unsupportedImageInput);
        EXPECT_STREQ(error.what(), "Vodiro model did not understand the image.");
    }
    EXPECT_EQ(requestCount(), 4u);  // one request per vision model
}

TEST_F(ModelFallbackTest, EmptyListFailsWithoutARequest) {
    try {
        ask(CoworkModels{{}, {}});
        ADD_FAILURE() << "no error";
    } catch (const CoworkError& error) {
        EXPECT_EQ(error.kind(), CoworkError::Kind::outputUnavailable);
    }
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(ModelFallbackTest, StopAbortsTheRequestInFlightAndEndsTheWalk) {
    // The reply would come only after the test (the server's waits end when it stops).
    server.on("POST", kChatPath).reply(200, "application/json", chatReply("late")).delay(std::chrono::minutes(10));
    std::stop_source source;
    std::jthread stopper([&] {
        server.waitForRequests(1, std::chrono::seconds(5));
        source.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(ask(CoworkModels{}, std::nullopt, source.get_token()), CancellationError);
    // It did not wait for the reply, however slowly a busy machine ran the walk.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(5));
    EXPECT_EQ(requestCount(), 1u);
}

TEST_F(ModelFallbackTest, ServiceUsesItsOwnModelLists) {
    server.on("POST", kChatPath).reply(500);
    rebuildService(CoworkModels{{M::openai, M::gemini}, {M::openai}});
    EXPECT_THROW(service->generateWithModelFallback("s", "p", std::nullopt, 100, 0.2f, false), PollinationsError);
    EXPECT_EQ(requestCount(), 6u);
}

}  // namespace
}  // namespace corvanta::cowork::testing
