#include "AI/WrenfoldAIService.h"

#include "Providers/GatewayFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>

#include "Foundation/ImageKit.h"

namespace corvanta {
namespace {

using testing::FakeHttpServer;
using testing::kDefaultChatPath;

std::string searchReply(const Json& results) { return dumpCompact(Json{{"results", results}}); }

class SearxngServiceTest : public ::testing::Test {
protected:
    SearxngService client() const { return SearxngService(" " + server.baseURL() + "/search?Q=old&format=xml&language=de "); }

    FakeHttpServer server;
};

TEST_F(SearxngServiceTest, EndpointChoice) {
    EXPECT_EQ(SearxngService(std::nullopt).baseURL(), SearxngService::kDefaultEndpoint);
    EXPECT_EQ(SearxngService(std::string("   ")).baseURL(), SearxngService::kDefaultEndpoint);
    EXPECT_EQ(SearxngService(std::string("not a url")).baseURL(), SearxngService::kDefaultEndpoint);
    EXPECT_EQ(SearxngService(std::string("file:///etc/passwd")).baseURL(), SearxngService::kDefaultEndpoint);
    EXPECT_EQ(SearxngService(std::string(" https://search.example/s ")).baseURL(), "https://search.example/s");
}

TEST_F(SearxngServiceTest, TextSearchBuildsQueryAndKeepsCompleteResults) {
    server.on("GET", "/search")
        .reply(200, "application/json",
               searchReply(Json::array({
                   {{"title", " "}, {"url", "https://skip"}},
                   {{"title", " One "}, {"url", " https://one "}, {"content", "  first  "}},
                   {{"title", "Two"}, {"url", "https://two"}, {"content", "   "}},
                   {{"title", "Three"}, {"url", "https://three"}, {"content", nullptr}},
               })));
    const auto results = client().search("  cats & dogs ", 2);
    EXPECT_EQ(results, (std::vector<SearxngResult>{{"One", "https://one", "first"}, {"Two", "https://two", std::nullopt}}));
    const auto request = server.requests().front();
    EXPECT_EQ(request.query, "language=de&q=cats%20%26%20dogs&format=json");
    EXPECT_EQ(client().search("x", 0).size(), 1u);
    server.clearRequests();
    EXPECT_TRUE(client().search("   ", 5).empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SearxngServiceTest, ImageSearchSources) {
    server.on("GET", "/search")
        .reply(200, "application/json",
               searchReply(Json::array({
                   {{"title", "A"}, {"url", "p1"}, {"image", " "}, {"img_src", "https://a.png"}},
                   {{"title", "B"}, {"url", "p2"}, {"img_src", " https://b.png "}, {"thumbnail", " "}},
                   {{"title", "C"}, {"url", "p3"}, {"thumbnail_src", "https://c.png"}},
               })));
    const auto results = client().searchImages("sky", 5);
    EXPECT_EQ(results, (std::vector<SearxngImageResult>{{"B", "p2", "https://b.png", ""},
                                                        {"C", "p3", "https://c.png", std::nullopt}}));
    EXPECT_EQ(server.requests().front().query, "language=de&q=sky&format=json&categories=images");
}

TEST_F(SearxngServiceTest, Failures) {
    server.on("GET", "/search").reply(503, "text/plain", "busy").reply(200, "application/json", R"({"hits":[]})")
        .reply(200, "application/json", R"({"results":[{"title":3}]})");
    const auto failure = [&] {
        try {
            client().search("q", 5);
        } catch (const SearxngError& error) {
            return error;
        }
        return SearxngError::invalidResponse();
    };
    const SearxngError busy = failure();
    EXPECT_EQ(busy.kind(), SearxngError::Kind::httpError);
    EXPECT_EQ(busy.status(), 503);
    EXPECT_EQ(busy.body(), "busy");
    EXPECT_EQ(failure().kind(), SearxngError::Kind::decoding);
    EXPECT_EQ(failure().kind(), SearxngError::Kind::decoding);
}

TEST(SearchContext, FormatsNumberedEntriesAndCuts) {
    const std::vector<SearxngResult> results{{"T1", "u1", "c1"}, {"T2", "u2", std::nullopt}};
    EXPECT_EQ(formatSearchContext(results, 1800), "[1] T1\nu1\nc1\n\n[2] T2\nu2");
    EXPECT_EQ(formatSearchContext({{"T", "u", "  "}}, 1800), "[1] T\nu");
    EXPECT_EQ(formatSearchContext({{"T", "u", std::string(400, 'x')}}, 1800), "[1] T\nu\n" + std::string(360, 'x'));
    EXPECT_EQ(formatSearchContext({{"T", std::string(1794, 'u'), std::nullopt}}, 1800), "[1] T\n" + std::string(1794, 'u'));
    EXPECT_EQ(formatSearchContext({{"T", std::string(1795, 'u'), std::nullopt}}, 1800),
              "[1] T\n" + std::string(1794, 'u') + "... (truncated)");
}

class WrenfoldAIServiceTest : public testing::GatewayFixture {
protected:
    WrenfoldAIServiceTest() {
        setenv("SEARXNG_API_URL", (search.baseURL() + "/search").c_str(), 1);
        router->updateScenes(defaultScenes());
        ai = std::make_unique<WrenfoldAIService>(std::shared_ptr<const PollinationsService>(service.get(), [](auto*) {}),
                                                 router);
    }
    ~WrenfoldAIServiceTest() override { unsetenv("SEARXNG_API_URL"); }

    Json lastChatBody() const {
        const auto requests = server.requests();
        return requests.empty() ? Json() : bodyOf(requests.back());
    }

    FakeHttpServer search;
    std::shared_ptr<SceneRouter> router = std::make_shared<SceneRouter>();
    std::unique_ptr<WrenfoldAIService> ai;
};

TEST_F(WrenfoldAIServiceTest, TextRequestReturnsCleanedReplyWithDecisionRecord) {
    answerChat(kDefaultChatPath, "**Hello** there\n\nImage prompt:\na sunny beach");
    GenerationRequest request;
    request.input = "  reply to Dear Bob  ";
    request.context = CapturedContext{"Dear Bob", "com.apple.mail", "Mail", "Re: lunch", std::nullopt, "Bob's mail", false};
    request.searchResults = "  [1] result  ";
    request.fullPrompt = true;
    const GenerationResult result = ai->generate(request);

    EXPECT_EQ(result.text, "Hello there");
    EXPECT_FALSE(result.imageData);
    ASSERT_TRUE(result.decisionObject);
    const DecisionObject& decision = *result.decisionObject;
    EXPECT_EQ(decision.intent, "reply");
    EXPECT_FLOAT_EQ(decision.intentConfidence, 0.6f);
    EXPECT_NEAR(decision.sceneConfidence, 0.9f, 1e-6);
    EXPECT_EQ(decision.outputType, OutputType::text);
    EXPECT_FALSE(decision.needsScreenshot);
    EXPECT_EQ(decision.style.length, "long");
    EXPECT_EQ(decision.style.tone, "professional");
    EXPECT_EQ(decision.replacementStrategy.method, ReplacementStrategy::Method::deleteChars);
    EXPECT_FALSE(decision.safety.shareAllowed);
    EXPECT_EQ(*decision.result.asText(), "Hello there");

    const Json body = lastChatBody();
    const Json& messages = body["messages"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1]["content"],
              "reply to Dear Bob\n\n[Context]\nApp: Mail\nWindow: Re: lunch\nSelected Text: Bob's mail"
              "\n\n[Search Results]\n[1] result");
    const std::string system = messages[0]["content"];
    EXPECT_NE(system.find("\nScene: 邮件回复.\nOutput Contract:\nRequired fields: greeting, body, closing"),
              std::string::npos);
    EXPECT_EQ(body["max_tokens"], 2000);
    EXPECT_TRUE(logs.contains("[AIService] Detected text/vision intent"));
}

TEST_F(WrenfoldAIServiceTest, WithoutContextUsesGeneralScene) {
    answerChat(kDefaultChatPath, "ok");
    GenerationRequest request;
    request.input = "hello";
    request.searchResults = "   ";
    const GenerationResult result = ai->generate(request);
    ASSERT_TRUE(result.decisionObject);
    EXPECT_EQ(result.decisionObject->sceneID, "general_text");
    EXPECT_FLOAT_EQ(result.decisionObject->sceneConfidence, 0.5f);
    EXPECT_EQ(lastChatBody()["messages"][1]["content"], "hello");
}

TEST_F(WrenfoldAIServiceTest, EmptyInputSendsNothingAndModelFailureIsReported) {
    GenerationRequest blank;
    blank.input = " \n  \n";
    try {
        ai->generate(blank);
        ADD_FAILURE() << "no error";
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.kind(), ProcessingError::Kind::emptyInput);
        EXPECT_STREQ(error.what(), "Input is empty");
    }
    EXPECT_TRUE(server.requests().empty());

    server.on("POST", kDefaultChatPath).reply(500, "text/plain", "boom");
    server.on("POST", testing::kGLMChatPath).reply(500, "text/plain", "boom");
    server.on("POST", testing::kNvidiaChatPath).reply(500, "text/plain", "boom");
    GenerationRequest request;
    request.input = "hi";
    try {
        ai->generate(request);
        ADD_FAILURE() << "no error";
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.kind(), ProcessingError::Kind::generationFailed);
        EXPECT_EQ(std::string(error.what()), "Generation failed: " + error.message());
        EXPECT_FALSE(error.message().empty());
    }
}

TEST_F(WrenfoldAIServiceTest, SearchWebFeedsTheContext) {
    Json results = Json::array();
    results.push_back({{"title", "First"}, {"url", "https://first"}, {"content", std::string(500, 'c')}});
    search.on("GET", "/search").reply(200, "application/json", searchReply(results));
    const auto context = ai->searchWeb(std::string(500, 'q'), 5);
    ASSERT_TRUE(context);
    EXPECT_EQ(*context, "[1] First\nhttps://first\n" + std::string(360, 'c'));
    EXPECT_EQ(search.requests().front().query, "q=" + std::string(180, 'q') + "&format=json");
    EXPECT_FALSE(ai->searchWeb("   ", 5));
}

TEST_F(WrenfoldAIServiceTest, SearchWebFailureIsLoggedAndAbsent) {
    search.on("GET", "/search").reply(502, "text/plain", "bad gateway");
    EXPECT_FALSE(ai->searchWeb("news", 5));
    EXPECT_TRUE(logs.contains("[AIService] Searxng search failed: "));
    search.on("GET", "/search").reply(200, "application/json", searchReply(Json::array()));
    EXPECT_FALSE(ai->searchWeb("news", 5));
}

TEST_F(WrenfoldAIServiceTest, ImagePathHooksDecide) {
    answerChat(kDefaultChatPath, R"({"action":"dalle.text2im","action_input":{"prompt":"a red fox"}})");
    std::string seenPrompt;
    ImagePaths paths;
    paths.isImageGenerationRequest = [](std::string_view intent, const auto&) { return intent == "draw a cat"; };
    paths.generate = [](const RoutedRequest&, std::string_view intent, std::stop_token) {
        return GenerationResult{std::nullopt, "generated:" + std::string(intent), std::nullopt};
    };
    paths.toolCallImage = [&](const RoutedRequest&, std::string_view prompt, std::stop_token) {
        seenPrompt = prompt;
        return GenerationResult{std::nullopt, "tool", std::nullopt};
    };
    WrenfoldAIService withImages(std::shared_ptr<const PollinationsService>(service.get(), [](auto*) {}), router, paths);

    GenerationRequest request;
    request.input = "tell me about cats";
    request.intentText = "  draw a cat ";
    EXPECT_EQ(withImages.generate(request).imageData, "generated:draw a cat");
    EXPECT_TRUE(server.requests().empty());

    request.intentText.reset();
    EXPECT_EQ(withImages.generate(request).imageData, "tool");
    EXPECT_EQ(seenPrompt, "a red fox");
}

// A caller that sends a conversation transcript as the input names the request itself as the
// intent text: trigger words of older turns neither route the request to an image nor reach an
// image prompt, while the text answer still reads the whole transcript.
TEST_F(WrenfoldAIServiceTest, IntentTextAloneRoutesAndPromptsImages) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::string transcript =
        "User: recolor and paint the owls\nAssistant: Done.\nUser: %s\n\nReply to the user's last message with context.";
    const auto requestFor = [&](const std::string& intent) {
        GenerationRequest request;
        request.input = transcript;
        request.input.replace(request.input.find("%s"), 2, intent);
        request.intentText = "  " + intent + "  ";
        request.editTriggers = std::vector<std::string>{"recolor"};
        request.imageTriggers = std::vector<std::string>{"paint"};
        request.context = CapturedContext{request.input, "com.app", "App", std::nullopt,
                                          encodePng(picture).value(), std::nullopt, true};
        return request;
    };
    const auto imageRequests = [&] {
        std::vector<testing::RecordedRequest> found;
        for (const testing::RecordedRequest& request : server.requests())
            if (request.path.find("/image") != std::string::npos || request.path.find("/images/") != std::string::npos)
                found.push_back(request);
        return found;
    };

    // Trigger words only in older turns: a text answer from the whole transcript.
    answerChat(kDefaultChatPath, "It says hello.");
    const GenerationResult answer = ai->generate(requestFor("what does this say?"));
    EXPECT_EQ(answer.text, "It says hello.");
    EXPECT_TRUE(imageRequests().empty());
    EXPECT_NE(dumpCompact(lastChatBody()).find("owls"), std::string::npos) << "the answer reads the transcript";

    // The request itself asks for an image: the prompt is the request, not the transcript.
    const std::size_t before = server.requests().size();
    try {
        (void)ai->generate(requestFor("paint a red fox"));
    } catch (const std::exception&) {
        // The loopback server has no image to give; the requests made are what counts.
    }
    const std::vector<testing::RecordedRequest> all = server.requests();
    ASSERT_GT(all.size(), before);
    bool sawImage = false;
    for (std::size_t i = before; i < all.size(); ++i) {
        const std::string wire = all[i].path + all[i].query + all[i].body;
        EXPECT_EQ(wire.find("owls"), std::string::npos) << all[i].path;
        if (all[i].path.find("image") != std::string::npos) {
            sawImage = true;
            EXPECT_NE(wire.find("fox"), std::string::npos) << all[i].path;
        }
    }
    EXPECT_TRUE(sawImage);

    // An edit request: the region search and the edit read the request only.
    const std::size_t beforeEdit = server.requests().size();
    try {
        (void)ai->generate(requestFor("recolor the sky"));
    } catch (const std::exception&) {
    }
    const std::vector<testing::RecordedRequest> edits = server.requests();
    ASSERT_GT(edits.size(), beforeEdit);
    for (std::size_t i = beforeEdit; i < edits.size(); ++i) {
        const std::string wire = edits[i].path + edits[i].query + edits[i].body;
        EXPECT_EQ(wire.find("owls"), std::string::npos) << edits[i].path;
        EXPECT_NE(wire.find("sky"), std::string::npos) << edits[i].path;
    }
}

TEST_F(WrenfoldAIServiceTest, PolishDictation) {
    EXPECT_EQ(ai->polishDictation("   ", true, true, true), "   ");
    EXPECT_EQ(ai->polishDictation("  as is  ", false, false, false), "as is");
    EXPECT_TRUE(server.requests().empty());

    answerChat(kDefaultChatPath, "Corrected: The meeting is at noon.");
    EXPECT_EQ(ai->polishDictation(" the meeting is at noon ", true, true, false), "The meeting is at noon.");
    const Json body = lastChatBody();
    EXPECT_EQ(body["messages"][1]["content"], "the meeting is at noon");
    EXPECT_EQ(body["max_tokens"], 256);
}

}  // namespace
}  // namespace corvanta
