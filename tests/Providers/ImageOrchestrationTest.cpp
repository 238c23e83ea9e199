#include "Providers/DefaultServiceImage.h"

#include "Foundation/Base64.h"
#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
const std::string kEdited = std::string("\x89PNG\r\n\x1a\n", 8) + "edited";
const std::string kGLMImage = std::string("\x89PNG\r\n\x1a\n", 8) + "glm";
const std::string kProviderImage = std::string("\x89PNG\r\n\x1a\n", 8) + "provider";

const std::string kImagePath = "/pollinations/image/";
const std::string kGLMImagePath = "/glm/api/paas/v4/images/generations";
const std::string kOpenRouterGenerations = "/openrouter/api/v1/images/generations";
const std::string kOpenAIGenerations = "/openai/v1/images/generations";
const std::string kGeminiImage = "/gemini/v1beta/models/img-model:generateImage";
const std::string kUploadPath = "/tempfile/api/upload/local";
const std::string kDeletePath = "/tempfile/api/file/cap-id-7";

// A scripted reply of the loopback server.
struct Answer {
    int status;
    std::string contentType;
    std::string body;
};

std::string b64Reply(const std::string& bytes) {
    return dumpCompact(Json{{"data", Json::array({Json{{"b64_json", base64Encode(bytes)}}})}});
}

class ImageOrchestrationTest : public GatewayFixture {
protected:
    ImageOrchestrationTest() {
        const std::string base = server.baseURL();
        configure([&](GatewaySettings& s) {
            s.endpoints.openRouterImageGenerationsURL = base + kOpenRouterGenerations;
            s.endpoints.openAIImageGenerationsURL = base + kOpenAIGenerations;
            s.endpoints.openRouterImageEditsURL = base + "/openrouter/api/v1/images/edits";
            s.endpoints.openAIImageEditsURL = base + "/openai/v1/images/edits";
            s.endpoints.tempfileHostBaseURL = base + "/tempfile";
            s.openRouterApiKey = "or-key";
            s.openRouterModel = "or-model";
            s.openAIApiKey = "oa-key";
            s.openAIImageModel = "oa-model";
            s.geminiApiKey = "gem-key";
            s.geminiImageModel = "img-model";
            s.timeouts.editPollWaits = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                                        std::chrono::milliseconds(3)};
        });
    }

    void answerImage(const std::string& prompt, int status, const std::string& type, const std::string& body) {
        server.on("GET", kImagePath + prompt).reply(status, type, body);
    }

    void answerGLM(const std::string& bytes) {
        server.on("POST", kGLMImagePath).reply(200, "application/json", b64Reply(bytes));
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> found;
        for (const RecordedRequest& request : server.requests()) found.push_back(request.method + " " + request.path);
        return found;
    }

    std::string generate(std::string_view prompt, std::optional<int> seed = std::nullopt) {
        return service->generateImage(prompt, 1024, 768, seed, false, "hd");
    }
};

// ---- The default service's GET ----

PollinationsError failureOfBuild(const GatewaySettings& settings, const providers::DefaultServiceImageRequest& request) {
    try {
        providers::buildDefaultServiceImageCall(settings, request);
    } catch (const PollinationsError& error) {
        return error;
    }
    ADD_FAILURE() << "the request was built";
    return PollinationsError::allModelsFailed();
}

TEST(DefaultServiceImageCall, FormsPathQueryAndRedactedLogAddress) {
    GatewaySettings settings;
    settings.endpoints.defaultServiceBaseURL = "https://images.example";
    providers::DefaultServiceImageRequest request;
    request.prompt = "  cats/dogs  ";
    request.baseURL = "https://images.example";
    request.model = "edit-model";
    request.width = 512;
    request.height = 256;
    request.seed = 42;
    request.enhance = true;
    request.imageURL = "a b&c";
    request.defaultKey = "captured";
    const providers::DefaultServiceImageCall built = providers::buildDefaultServiceImageCall(settings, request);
    EXPECT_EQ(built.call.url,
              "https://images.example/image/cats%2Fdogs?model=edit-model&width=512&height=256&enhance=true&seed=42"
              "&image=a%20b%26c");
    EXPECT_EQ(built.loggedURL,
              "https://images.example/image/cats%2Fdogs?model=edit-model&width=512&height=256&enhance=true&seed=42"
              "&image=REDACTED");
    EXPECT_EQ(built.call.method, http::Method::get);
    EXPECT_EQ(built.call.headers.value("User-Agent"), "Corvanta/1.0");
    EXPECT_EQ(built.call.headers.value("Authorization"), "Bearer captured");
    EXPECT_FALSE(built.authNote);
    EXPECT_EQ(built.call.race, std::chrono::seconds(120));

    request.prompt = "..";
    request.seed.reset();
    request.imageURL = "";
    EXPECT_EQ(providers::buildDefaultServiceImageCall(settings, request).call.url,
              "https://images.example/image/%2E%2E?model=edit-model&width=512&height=256&enhance=true");
}

TEST(DefaultServiceImageCall, BuiltInKeyGoesOnlyToTheServiceDomain) {
    GatewaySettings settings;
    settings.builtInPollinationsApiKey = "built-in";
    settings.defaultPollinationsApiKey = "default";
    providers::DefaultServiceImageRequest request;
    request.prompt = "p";
    request.model = "zimage";
    const auto build = [&](const std::string& base) {
        request.baseURL = base;
        return providers::buildDefaultServiceImageCall(settings, request);
    };
    const auto own = build("https://gen.pollinations.ai");
    EXPECT_EQ(own.call.headers.value("Authorization"), "Bearer built-in");
    EXPECT_EQ(own.authNote, "Auth header set for gen.pollinations.ai");
    // Containing the domain name is not enough.
    const auto lookalike = build("https://pollinations.ai.example.com");
    EXPECT_EQ(lookalike.call.headers.value("Authorization"), "Bearer default");
    EXPECT_FALSE(lookalike.authNote);

    settings.builtInPollinationsApiKey.clear();
    const auto missing = build("https://pollinations.ai");
    EXPECT_FALSE(missing.call.headers.contains("Authorization"));
    EXPECT_EQ(missing.authNote, "Auth header missing for pollinations.ai");
}

TEST(DefaultServiceImageCall, RefusesBlankPromptsAndAddressesWithoutHost) {
    GatewaySettings settings;
    providers::DefaultServiceImageRequest request;
    request.baseURL = "https://images.example";
    request.prompt = " \n\t ";
    EXPECT_EQ(failureOfBuild(settings, request), PollinationsError::invalidPrompt());
    request.prompt = "p";
    request.baseURL = "";
    EXPECT_EQ(failureOfBuild(settings, request), PollinationsError::invalidURL());
}

TEST_F(ImageOrchestrationTest, DefaultServiceGetCarriesQueryKeyAndMCPHeaders) {
    configure([](GatewaySettings& s) {
        s.openRouterEnabled = s.openAIEnabled = s.geminiEnabled = false;
        s.mcpEnabled = true;
        s.mcpServersHeader = "[]";
    });
    answerImage("a cat", 200, "image/png", kPNG);
    EXPECT_EQ(generate("  a cat  ", 42), kPNG);
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, kImagePath + "a cat");
    EXPECT_EQ(request.query, "model=zimage&width=1024&height=768&enhance=false&seed=42");
    EXPECT_EQ(request.header("Authorization"), "Bearer default-key");
    EXPECT_EQ(request.header("User-Agent"), "Corvanta/1.0");
    EXPECT_EQ(request.header("X-MCP-Servers"), "[]");
    EXPECT_TRUE(logs.contains("[Pollinations] Generating image: " + server.baseURL() + "/pollinations/image/a%20cat?"
                              "model=zimage&width=1024&height=768&enhance=false&seed=42"));
    EXPECT_TRUE(logs.contains("[Pollinations] Image generated successfully: 16 bytes"));

    server.clearRequests();
    generate("a cat");
    EXPECT_EQ(onlyRequest().query, "model=zimage&width=1024&height=768&enhance=false");
}

// ---- Generation: provider choice ----

struct ProviderChoiceCase {
    const char* name;
    std::function<void(GatewaySettings&)> configure;
    std::string expectedPath;
    std::string successLine;
};

TEST_F(ImageOrchestrationTest, GenerationPrefersTheConfiguredProvider) {
    server.on("POST", kOpenRouterGenerations).reply(200, "application/json", b64Reply(kProviderImage));
    server.on("POST", kOpenAIGenerations).reply(200, "application/json", b64Reply(kProviderImage));
    server.on("POST", kGeminiImage)
        .reply(200, "application/json",
               dumpCompact(Json{{"images", Json::array({Json{{"imageBytes", base64Encode(kProviderImage)}}})}}));
    answerImage("p", 200, "image/png", kProviderImage);
    const std::vector<ProviderChoiceCase> cases{
        {"all on", [](GatewaySettings& s) { s.openRouterEnabled = s.openAIEnabled = s.geminiEnabled = true; },
         kOpenRouterGenerations, "[OpenRouter] Image generated with OpenRouter"},
        {"OpenRouter without model",
         [](GatewaySettings& s) {
             s.openRouterEnabled = s.openAIEnabled = true;
             s.openRouterModel = "  ";
         },
         kOpenAIGenerations, "[OpenAI] Image generated with OpenAI"},
        {"Gemini only", [](GatewaySettings& s) { s.geminiEnabled = true; }, kGeminiImage,
         "[Gemini] Image generated with Gemini"},
        {"all off with keys", [](GatewaySettings&) {}, kImagePath + "p", "[Pollinations] Image generated successfully"},
    };
    for (const ProviderChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        configure([&](GatewaySettings& s) {
            const std::string base = server.baseURL();
            s.endpoints.openRouterImageGenerationsURL = base + kOpenRouterGenerations;
            s.endpoints.openAIImageGenerationsURL = base + kOpenAIGenerations;
            s.openRouterApiKey = "or-key";
            s.openRouterModel = "or-model";
            s.openAIApiKey = "oa-key";
            s.openAIImageModel = "oa-model";
            s.geminiApiKey = "gem-key";
            s.geminiImageModel = "img-model";
            c.configure(s);
        });
        server.clearRequests();
        ScopedLogCapture capture;
        EXPECT_EQ(generate("p"), kProviderImage);
        EXPECT_EQ(paths(), std::vector<std::string>{(c.expectedPath == kImagePath + "p" ? "GET " : "POST ") +
                                                    c.expectedPath});
        EXPECT_TRUE(capture.contains(c.successLine));
    }
}

TEST_F(ImageOrchestrationTest, ConfiguredProviderFailureIsFinal) {
    configure([](GatewaySettings& s) { s.openRouterEnabled = true; });
    server.on("POST", kOpenRouterGenerations).reply(500, "text/plain", "down");
    EXPECT_EQ(failureOf([&] { generate("p"); }), PollinationsError::apiError(500, "down"));
    EXPECT_EQ(paths(), std::vector<std::string>{"POST " + kOpenRouterGenerations});
}

// ---- Generation: the GLM fallback ----

struct FallbackCase {
    const char* name;
    std::string prompt;
    std::optional<Answer> reply;  // of the default service; nothing when no request goes out
    std::string failureLine;
};

TEST_F(ImageOrchestrationTest, DefaultServiceFailuresFallBackToGLM) {
    const std::vector<FallbackCase> cases{
        {"429", "p1", Answer{429, "text/plain", "slow down"},
         "Image generation failed with Pollinations: API error (429): slow down"},
        {"json instead of image", "p2", Answer{200, "application/json", "{}"},
         "Image generation failed with Pollinations: Invalid image data received"},
        {"empty image", "p3", Answer{200, "image/png", ""},
         "Image generation failed with Pollinations: Invalid image data received"},
        {"blank prompt", "   ", std::nullopt, "Image generation failed with Pollinations: Invalid prompt"},
    };
    answerGLM(kGLMImage);
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        if (c.reply) server.on("GET", kImagePath + c.prompt).reply(c.reply->status, c.reply->contentType, c.reply->body);
        ScopedLogCapture capture;
        EXPECT_EQ(generate(c.prompt), kGLMImage);
        const auto sent = paths();
        ASSERT_EQ(sent.size(), c.reply ? 2u : 1u);
        EXPECT_EQ(sent.back(), "POST " + kGLMImagePath);
        EXPECT_TRUE(capture.contains(c.failureLine));
        EXPECT_TRUE(capture.contains("[Pollinations] Image generated with GLM cogview-3-flash"));
        if (c.reply && !c.reply->body.empty() && c.reply->status != 200) {
            EXPECT_TRUE(capture.contains("[Pollinations] Error response: " + c.reply->body));
        }
        // GLM gets the caller's prompt untrimmed and the caller's quality.
        EXPECT_EQ(getString(bodyOf(server.requests().back()), "prompt", ""), c.prompt);
        EXPECT_EQ(getString(bodyOf(server.requests().back()), "quality", ""), "hd");
    }
}

TEST_F(ImageOrchestrationTest, GLMFailureAfterTheFallbackIsTheCallersFailure) {
    answerImage("p", 503, "text/plain", "busy");
    server.on("POST", kGLMImagePath).reply(401, "text/plain", "bad key");
    EXPECT_EQ(failureOf([&] { generate("p"); }), PollinationsError::apiError(401, "bad key"));
    EXPECT_TRUE(logs.contains("[Pollinations] GLM image generation failed: API error (401): bad key"));
}

TEST_F(ImageOrchestrationTest, TimeOutDoesNotFallBack) {
    configure([](GatewaySettings& s) { s.timeouts.imageServiceRequestIdle = std::chrono::milliseconds(200); });
    server.on("GET", kImagePath + "p").reply(200, "image/png", kPNG).delay(std::chrono::seconds(5));
    answerGLM(kGLMImage);
    EXPECT_EQ(failureOf([&] { generate("p"); }), PollinationsError::requestTimedOut());
    EXPECT_EQ(paths(), std::vector<std::string>{"GET " + kImagePath + "p"});
}

TEST_F(ImageOrchestrationTest, CancellationDoesNotFallBack) {
    server.on("GET", kImagePath + "p").reply(200, "image/png", kPNG).delay(std::chrono::seconds(5));
    answerGLM(kGLMImage);
    std::stop_source source;
    auto stopper = stopOnFirstRequest(source);
    EXPECT_EQ(failureOf([&] { service->generateImage("p", 64, 64, std::nullopt, false, "hd", source.get_token()); }),
              PollinationsError::cancelled());
    EXPECT_EQ(paths(), std::vector<std::string>{"GET " + kImagePath + "p"});
}

// ---- Editing ----

class ImageEditOrchestrationTest : public ImageOrchestrationTest {
protected:
    ImageEditOrchestrationTest() {
        configureEdits();
        server.on("POST", kUploadPath).reply(200, "application/json", R"({"success":true,"files":[{"id":"cap-id-7"}]})");
        server.on("DELETE", kDeletePath).reply(200, "application/json", R"({"success":true})");
    }

    // The file host, short polling waits and MCP on (rebuild() drops them).
    void configureEdits() {
        const std::string base = server.baseURL();
        configure([&](GatewaySettings& s) {
            s.endpoints.tempfileHostBaseURL = base + "/tempfile";
            s.timeouts.editPollWaits = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                                        std::chrono::milliseconds(3)};
            s.mcpEnabled = true;
            s.mcpServersHeader = "[]";
        });
    }

    std::string edit(std::string_view prompt = "make it blue", std::stop_token stop = {}) {
        return service->editImage(prompt, kPNG, 1024, 1024, std::nullopt, false, "hd", std::move(stop));
    }

    // Lets the queued deletions finish, then returns what went over the wire.
    std::vector<std::string> settledPaths() {
        service.reset();
        return paths();
    }

    std::string publicURL() const { return server.baseURL() + "/tempfile/cap-id-7/download"; }
};

TEST_F(ImageEditOrchestrationTest, EmptySourceFailsBeforeAnything) {
    configure([](GatewaySettings& s) { s.openRouterEnabled = true; });
    EXPECT_EQ(failureOf([&] { service->editImage("p", "", 1, 1, std::nullopt, false, "hd"); }),
              PollinationsError::invalidImageData());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ImageEditOrchestrationTest, GeminiEditGetsPromptAndSourceOnly) {
    configure([](GatewaySettings& s) { s.geminiEnabled = true; });
    server.on("POST", kGeminiImage)
        .reply(200, "application/json",
               dumpCompact(Json{{"images", Json::array({Json{{"imageBytes", base64Encode(kEdited)}}})}}));
    EXPECT_EQ(edit(), kEdited);
    const Json body = bodyOf(onlyRequest());
    EXPECT_EQ(body, (Json{{"prompt", {{"text", "make it blue"}, {"image", {{"mime_type", "image/png"},
                                                                            {"data", base64Encode(kPNG)}}}}},
                          {"sampleCount", 1}}));
    EXPECT_TRUE(logs.contains("[Gemini] Image edited with Gemini"));
}

TEST_F(ImageEditOrchestrationTest, ProviderEditFailureIsFinal) {
    configure([](GatewaySettings& s) { s.openAIEnabled = true; });
    server.on("POST", "/openai/v1/images/edits").reply(400, "text/plain", "no");
    EXPECT_EQ(failureOf([&] { edit(); }), PollinationsError::apiError(400, "no"));
    EXPECT_EQ(paths(), std::vector<std::string>{"POST /openai/v1/images/edits"});
}

struct EditCase {
    const char* name;
    std::vector<Answer> replies;  // of the default service's GET, in order
    std::optional<std::string> result;
    std::optional<PollinationsError> failure;
    std::size_t gets;
};

Answer imageReply(const std::string& bytes) { return Answer{200, "image/png", bytes}; }

TEST_F(ImageEditOrchestrationTest, DefaultServiceEditCleansUpExactlyOnceOnEveryPath) {
    const std::string nearlySource = kPNG.substr(0, kPNG.size() - 1) + "X";
    const std::vector<EditCase> cases{
        {"changed at once", {imageReply(kEdited)}, kEdited, std::nullopt, 1},
        {"one byte differs", {imageReply(nearlySource)}, nearlySource, std::nullopt, 1},
        {"changed on second poll",
         {imageReply(kPNG), imageReply(kPNG), imageReply(kEdited)},
         kEdited,
         std::nullopt,
         3},
        {"never changed",
         {imageReply(kPNG)},
         std::nullopt,
         PollinationsError::emptyResponse("The image service returned the source image unchanged"),
         4},
        {"error while polling",
         {imageReply(kPNG), imageReply(kPNG), Answer{500, "text/plain", "late failure"}},
         std::nullopt,
         PollinationsError::apiError(500, "late failure"),
         3},
        {"first request fails", {Answer{502, "text/plain", "gateway"}}, std::nullopt,
         PollinationsError::apiError(502, "gateway"), 1},
        {"not an image", {Answer{200, "text/html", "<html>"}}, std::nullopt, PollinationsError::invalidImageData(), 1},
        {"error echoes the source address", {Answer{400, "text/plain", "cannot fetch " + publicURL()}}, std::nullopt,
         PollinationsError::apiError(400, "cannot fetch REDACTED"), 1},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const EditCase& c = cases[index];
        SCOPED_TRACE(c.name);
        // A fresh gateway and prompt per case: each case has routes of its own.
        rebuild();
        configureEdits();
        server.clearRequests();
        const std::string prompt = "edit " + std::to_string(index);
        FakeHttpServer::Route route = server.on("GET", kImagePath + prompt);
        for (const Answer& reply : c.replies) route.reply(reply.status, reply.contentType, reply.body);

        ScopedLogCapture capture;
        if (c.result) {
            EXPECT_EQ(edit(prompt), *c.result);
        } else {
            EXPECT_EQ(failureOf([&] { edit(prompt); }), *c.failure);
        }
        std::vector<std::string> expected{"POST " + kUploadPath};
        expected.insert(expected.end(), c.gets, "GET " + kImagePath + prompt);
        expected.push_back("DELETE " + kDeletePath);
        EXPECT_EQ(settledPaths(), expected);

        const auto requests = server.requests();
        EXPECT_FALSE(requests.front().hasHeader("X-MCP-Servers"));  // the upload
        EXPECT_FALSE(requests.back().hasHeader("X-MCP-Servers"));   // the delete
        for (std::size_t i = 1; i + 1 < requests.size(); ++i) {
            EXPECT_EQ(requests[i].query, "model=nanobanana&width=1024&height=1024&enhance=false&image=" +
                                             http::percentEncode(publicURL()));
            EXPECT_EQ(requests[i].header("X-MCP-Servers"), "[]");
        }
        // The capability address never reaches a log line.
        for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("cap-id-7"), std::string::npos) << line;
        EXPECT_EQ(capture.contains("Edit returned source image. Polling for final result."), c.gets > 1);
    }
}

TEST_F(ImageEditOrchestrationTest, BlankPromptUploadsNothing) {
    EXPECT_EQ(failureOf([&] { edit("  \n "); }), PollinationsError::invalidPrompt());
    EXPECT_TRUE(settledPaths().empty());
}

TEST_F(ImageEditOrchestrationTest, FailedUploadLeavesNothingToCleanUp) {
    const std::string base = server.baseURL();
    configure([&](GatewaySettings& s) { s.endpoints.tempfileHostBaseURL = base + "/full"; });
    server.on("POST", "/full/api/upload/local").reply(500, "text/plain", "full");
    EXPECT_EQ(failureOf([&] { edit(); }),
              PollinationsError::configurationMissing(
                  "Image editing requires a public image URL. Temporary upload failed."));
    EXPECT_EQ(settledPaths(), std::vector<std::string>{"POST /full/api/upload/local"});
}

TEST_F(ImageEditOrchestrationTest, CancellationWhilePollingCleansUp) {
    configure([](GatewaySettings& s) { s.timeouts.editPollWaits = {std::chrono::seconds(30)}; });
    answerImage("make it blue", 200, "image/png", kPNG);
    std::stop_source source;
    std::jthread stopper([&] {
        server.waitForRequests(2, std::chrono::seconds(5));  // the upload, then the first GET
        source.request_stop();
    });
    EXPECT_EQ(failureOf([&] { edit("make it blue", source.get_token()); }), PollinationsError::cancelled());
    EXPECT_EQ(settledPaths(), (std::vector<std::string>{"POST " + kUploadPath, "GET " + kImagePath + "make it blue",
                                                        "DELETE " + kDeletePath}));
}

}  // namespace
}  // namespace corvanta::testing
