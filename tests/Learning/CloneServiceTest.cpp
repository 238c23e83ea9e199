#include "Learning/CloneService.h"

#include "Foundation/Text.h"
#include "Providers/GatewayFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::GatewayFixture;
using testing::RecordedRequest;

// Runs the call and returns the persona-service error it fails with.
CloneServiceError cloneErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloneServiceError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "failed with another error: " << error.what();
        return CloneServiceError::unsupportedFile();
    }
    ADD_FAILURE() << "the call did not fail";
    return CloneServiceError::unsupportedFile();
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class CloneServiceTest : public GatewayFixture {
protected:
    CloneServiceTest() {
        // Three text models, each one request: NVIDIA's, then two GLM models on one route.
        configure([](GatewaySettings& s) {
            s.textModels = {PollinationsModel::nvidiaNemotron, PollinationsModel::glmTextFlash,
                            PollinationsModel::glmVisionFlash};
        });
        makeService(server.baseURL());
    }

    void makeService(std::string_view baseURL) {
        CloneService::Options options;
        options.firstAttemptTimeout = 400ms;
        options.secondAttemptTimeout = 400ms;
        options.attemptDeadline = 5s;
        clone = std::make_unique<CloneService>(gateway(), baseURL, options);
    }

    std::shared_ptr<const PollinationsService> gateway() {
        // The fixture owns the gateway; the service only borrows it for the test's lifetime.
        return std::shared_ptr<const PollinationsService>(service.get(), [](const PollinationsService*) {});
    }

    std::vector<RecordedRequest> scrapeRequests() const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path == "/v0/scrape") found.push_back(request);
        }
        return found;
    }

    std::vector<RecordedRequest> modelRequests() const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path != "/v0/scrape") found.push_back(request);
        }
        return found;
    }

    std::unique_ptr<CloneService> clone;
};

// ---- Scrape client ----

TEST_F(CloneServiceTest, BothAttemptsSendTheirOptionsAsJsonWithoutAuthentication) {
    server.on("POST", "/v0/scrape").reply(502, "text/plain", "upstream down");
    const CloneServiceError error = cloneErrorOf([&] { clone->scrapePage("  https://example.org/about \n"); });
    EXPECT_EQ(error, CloneServiceError::serverError("upstream down"));
    EXPECT_EQ(error.userMessage(), "upstream down");

    const auto requests = scrapeRequests();
    ASSERT_EQ(requests.size(), 2u);
    const Json expected[] = {
        Json{{"url", "https://example.org/about"},
             {"pageOptions", {{"onlyMainContent", false}, {"includeHtml", true}, {"waitFor", 2000}}}},
        Json{{"url", "https://example.org/about"},
             {"pageOptions", {{"onlyMainContent", true}, {"includeHtml", false}, {"waitFor", 0}}}},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(bodyOf(requests[i]), expected[i]);
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[i].header("Accept"), "application/json");
        EXPECT_FALSE(requests[i].hasHeader("Authorization"));
    }
}

TEST(CloneServiceScrape, FailuresAndTimeouts) {
    struct Reply {
        int status;
        std::string body;
        std::chrono::milliseconds delay = 0ms;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;  // the last one repeats
        CloneServiceError expected;
    };
    const Case cases[] = {
        {"two time-outs", {{200, "{}", 1500ms}}, CloneServiceError::scrapeTimeout()},
        {"time-out then a server error", {{200, "{}", 1500ms}, {500, "broken"}}, CloneServiceError::serverError("broken")},
        {"server error then a time-out", {{500, "broken"}, {200, "{}", 1500ms}}, CloneServiceError::scrapeTimeout()},
        {"success false with a blank error and a message",
         {{200, R"({"success": false, "error": "  ", "message": "  quota used up "})"}},
         CloneServiceError::serverError("quota used up")},
        {"success false without texts", {{200, R"({"success": false})"}}, CloneServiceError::serverError("")},
        {"a body that is not UTF-8", {{503, "\xff\xfe"}}, CloneServiceError::serverError("HTTP 503")},
        {"not an object", {{200, "[1, 2]"}}, CloneServiceError::invalidResponse()},
        {"no text anywhere", {{200, R"({"success": true, "data": {"markdown": "   "}})"}},
         CloneServiceError::invalidResponse()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeHttpServer server;
        auto route = server.on("POST", "/v0/scrape");
        for (const Reply& reply : c.replies) route.reply(reply.status, "application/json", reply.body).delay(reply.delay);
        CloneService::Options options;
        options.firstAttemptTimeout = 300ms;
        options.secondAttemptTimeout = 300ms;
        CloneService clone(nullptr, server.baseURL(), options);
        EXPECT_EQ(cloneErrorOf([&] { clone.scrapePage("https://example.org"); }), c.expected);
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

TEST_F(CloneServiceTest, SecondAttemptRescuesAFailedFirst) {
    server.on("POST", "/v0/scrape")
        .reply(500, "text/plain", "busy")
        .reply(200, "application/json", R"({"success": true, "data": {"content": "second  try"}})");
    EXPECT_EQ(clone->scrapePage("https://example.org"), "second try");
}

TEST_F(CloneServiceTest, ABlankLinkSendsNothing) {
    EXPECT_EQ(cloneErrorOf([&] { clone->scrapePage(" \n\t"); }), CloneServiceError::invalidResponse());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloneServiceTest, ALongServerErrorIsCutToWholeCharacters) {
    server.on("POST", "/v0/scrape").reply(500, "text/plain", repeated("页", 1000));
    const CloneServiceError error = cloneErrorOf([&] { clone->scrapePage("https://example.org"); });
    EXPECT_EQ(error.kind(), CloneServiceError::Kind::serverError);
    EXPECT_EQ(text::graphemeCount(error.message()), 300u);
    EXPECT_TRUE(text::isValidUtf8(error.message()));
}

TEST(CloneServiceReplies, ContentExtraction) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"data object with metadata and markdown",
         R"({"success": true, "data": {"markdown": "  First line\n\n second   line  ",
             "metadata": {"title": " The Title ", "description": ""}}})",
         "The Title\nFirst line\n\n second   line"},
        {"data array uses the first object's content",
         R"({"data": [{"content": "from the array"}, {"content": "ignored"}]})", "from the array"},
        {"top-level text without data", R"({"text": "top level"})", "top level"},
        {"a data array with other values is no page list", R"({"data": [{"content": "c"}, 3], "text": "top"})",
         "top"},
        {"empty data array falls back to the top level", R"({"data": [], "markdown": "top markdown"})",
         "top markdown"},
        {"markdown wins over content and html", R"({"markdown": "md", "content": "c", "html": "<p>h</p>"})", "md"},
        {"only html is converted", R"({"html": " <html><body><h1>Head</h1><p>Body text</p></body></html> "})",
         "Head\nBody text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CloneService::parseScrapeResponse(c.body), c.expected);
    }
}

TEST(CloneServiceReplies, PageTextIsCollapsedAndSyntaxErrorsPassThrough) {
    testing::FakeHttpServer server;
    server.on("POST", "/v0/scrape")
        .reply(200, "application/json",
               R"({"success": true, "data": {"markdown": "  Hello \n\n world ", "metadata": {"title": "T", "description": " "}}})");
    CloneService clone(nullptr, server.baseURL());
    EXPECT_EQ(clone.scrapePage("https://example.org"), "T Hello world");

    EXPECT_THROW(CloneService::parseScrapeResponse("{not json"), std::runtime_error);
    EXPECT_THROW(
        {
            try {
                CloneService::parseScrapeResponse("{not json");
            } catch (const CloneServiceError&) {
                ADD_FAILURE() << "a syntax error is no persona-service error";
            }
        },
        std::runtime_error);
}

TEST(CloneServiceReplies, HtmlBecomesItsVisibleText) {
    EXPECT_EQ(CloneService::plainText("<head><title>t</title><style>p{}</style></head><p>One <b>two</b></p>"),
              "One two");
}

TEST(CloneServiceEndpoints, BaseUrlsAndEndpoints) {
    struct Case {
        const char* setting;
        const char* resolved;
        const char* endpoint;  // nullptr: the request fails with invalidBaseURL
    };
    const Case cases[] = {
        {"", "http://127.0.0.1:3002", "http://127.0.0.1:3002/v0/scrape"},
        {"   ", "http://127.0.0.1:3002", "http://127.0.0.1:3002/v0/scrape"},
        {"https://scrape.example.org", "https://scrape.example.org", "https://scrape.example.org/v0/scrape"},
        {" https://scrape.example.org/ \n", "https://scrape.example.org/", "https://scrape.example.org/v0/scrape"},
        {"https://host.example/api/", "https://host.example/api/", "https://host.example/api/v0/scrape"},
        {"https://host.example/api", "https://host.example/api", "https://host.example/api/v0/scrape"},
        {"scrape.internal", "http://scrape.internal", "http://scrape.internal/v0/scrape"},
        {"localhost:3002", "http://localhost:3002", "http://localhost:3002/v0/scrape"},
        {"192.168.1.5:8080/fc", "http://192.168.1.5:8080/fc", "http://192.168.1.5:8080/fc/v0/scrape"},
        {"not a url", "http://127.0.0.1:3002", "http://127.0.0.1:3002/v0/scrape"},
        {"ftp://files.example.org", "ftp://files.example.org", nullptr},
        {"file:///etc", "file:///etc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CloneService clone(nullptr, c.setting);
        EXPECT_EQ(clone.resolvedBaseURL(), c.resolved);
        if (c.endpoint != nullptr) {
            EXPECT_EQ(CloneService::endpointURL(clone.resolvedBaseURL(), "/v0/scrape"), c.endpoint);
        } else {
            EXPECT_EQ(cloneErrorOf([&] { clone.postScrapeRequest("https://a.example", false, true, 0, 1s); }),
                      CloneServiceError::invalidBaseURL());
        }
    }
    EXPECT_EQ(CloneService::endpointURL("http://h.example", "v0/scrape"), "http://h.example/v0/scrape");
}

// ---- Profile generation ----

const std::string kCreatePrompt =
    "You are a digital twin prompt designer. Analyze the samples and produce a clone profile that matches the "
    "user's voice.\nReturn JSON only with this schema:\n{\"system_prompt\": \"...\", \"language_style\": \"...\"}\n\n"
    "Requirements for system_prompt:\n- Same language as the samples.\n- Use first-person voice by default.\n"
    "- Include sections: Role & Identity, Communication Guidelines, Topics & Expertise, Constraints, Safety & NSFW "
    "(only if needed).\n- Avoid saying you're an AI/assistant/clone or offering generic help.\n"
    "- Keep it specific and grounded in the samples.";

const std::string kUpdatePrompt =
    "You are a digital twin prompt designer. Update an existing clone profile using the new samples.\n"
    "Return JSON only with this schema:\n{\"system_prompt\": \"...\", \"language_style\": \"...\"}\n\n"
    "Update rules:\n- Same language as the samples.\n- Preserve stable identity/tone unless the samples "
    "contradict it.\n- Improve clarity and specificity; avoid generic advice like \"be helpful\".\n"
    "- Use first-person voice by default.\n- Include sections: Role & Identity, Communication Guidelines, Topics & "
    "Expertise, Constraints, Safety & NSFW (only if needed).\n- Avoid saying you're an AI/assistant/clone or "
    "offering generic help.";

TEST(CloneProfilePrompts, CreateAndUpdatePromptsAreExact) {
    struct Case {
        const char* name;
        std::optional<CloneProfile> existing;
        std::string system;
        std::string user;
    };
    const Case cases[] = {
        {"no profile", std::nullopt, kCreatePrompt, "Samples:\nabc"},
        {"blank profile", CloneProfile{"  ", "\n"}, kCreatePrompt, "Samples:\nabc"},
        {"both texts", CloneProfile{" I am Ada. ", " terse "}, kUpdatePrompt,
         "Current Clone Profile:\n\nSystem Prompt:\nI am Ada.\n\nLanguage Style:\nterse\n\nNew Samples:\nabc"},
        {"style only", CloneProfile{"", "playful"}, kUpdatePrompt,
         "Current Clone Profile:\n\nLanguage Style:\nplayful\n\nNew Samples:\nabc"},
        {"prompt only", CloneProfile{"I am Ada.", ""}, kUpdatePrompt,
         "Current Clone Profile:\n\nSystem Prompt:\nI am Ada.\n\nNew Samples:\nabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatPrompt prompt = CloneService::profilePrompt("abc", c.existing);
        EXPECT_EQ(prompt.systemPrompt, c.system);
        EXPECT_EQ(prompt.prompt, c.user);
        EXPECT_EQ(prompt.maxTokens, 1400);
        EXPECT_FLOAT_EQ(prompt.temperature, 0.4f);
    }
}

TEST(CloneProfileParsing, ReplyShapes) {
    struct Case {
        const char* name;
        const char* reply;
        std::optional<CloneProfile> expected;  // nullopt: fails with `error`
        CloneServiceError::Kind error = CloneServiceError::Kind::invalidResponse;
    };
    const Case cases[] = {
        {"fenced json inside prose",
         "Here you go:\n```json\n{\"system_prompt\": \"I write briefly.\", \"language_style\": \"dry\"}\n```\nBye",
         CloneProfile{"I write briefly.", "dry"}},
        {"camel-case prompt alone", R"({"systemPrompt": "  spaced  "})", CloneProfile{"spaced", ""}},
        {"persona with styles beats the top-level style",
         R"({"persona": {"system_prompt": "P", "styles": {"language": "S"}}, "language_style": "top"})",
         CloneProfile{"P", "S"}},
        {"persona without styles takes the top-level style",
         R"({"persona": {"systemPrompt": "P"}, "language_style": "top"})", CloneProfile{"P", "top"}},
        {"persona without a prompt falls back to the top level",
         R"({"persona": {"name": "x"}, "system_prompt": "T", "languageStyle": "L"})", CloneProfile{"T", "L"}},
        {"brace span inside prose", R"(Sure. {"system_prompt": "X"} done)", CloneProfile{"X", ""}},
        {"a blank prompt is missing", R"({"system_prompt": "   ", "language_style": "s"})", std::nullopt,
         CloneServiceError::Kind::missingSystemPrompt},
        {"style only", R"({"language_style": "s"})", std::nullopt, CloneServiceError::Kind::missingSystemPrompt},
        {"plain prose", "I am just prose.", std::nullopt, CloneServiceError::Kind::invalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(CloneService::parseCloneProfile(c.reply), *c.expected);
        } else {
            EXPECT_EQ(cloneErrorOf([&] { CloneService::parseCloneProfile(c.reply); }).kind(), c.error);
        }
    }
}

TEST_F(CloneServiceTest, ModelsAreTriedInOrderUntilOneReplyParses) {
    server.on("POST", testing::kNvidiaChatPath).reply(500, "application/json", R"({"error": "down"})");
    server.on("POST", testing::kGLMChatPath)
        .reply(200, "application/json", chatReply("no json here"))
        .reply(200, "application/json", chatReply(R"({"system_prompt": "I am me.", "language_style": "calm"})"));

    const std::string material = repeated("word ", 30);
    EXPECT_EQ(clone->buildCloneProfile(material, true, std::nullopt), (CloneProfile{"I am me.", "calm"}));

    const auto requests = modelRequests();
    ASSERT_EQ(requests.size(), 3u);
    const char* models[] = {"nvidia/nemotron-nano-12b-v2-vl", "glm-4-flash-250414", "glm-4v-flash"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Json body = bodyOf(requests[i]);
        EXPECT_EQ(getString(body, "model", ""), models[i]);
        EXPECT_EQ(getInt(body, "max_tokens", 0), 1400);
    }
    // The text reaches the model trimmed and with single spaces.
    EXPECT_NE(dumpCompact(bodyOf(requests[1])).find("Samples:\\n" + repeated("word ", 29) + "word\""),
              std::string::npos);
}

TEST_F(CloneServiceTest, TheLastModelsErrorIsThrown) {
    server.on("POST", testing::kNvidiaChatPath).reply(500, "application/json", R"({"error": "down"})");
    server.on("POST", testing::kGLMChatPath).reply(200, "application/json", chatReply(R"({"language_style": "x"})"));
    EXPECT_EQ(cloneErrorOf([&] { clone->buildCloneProfile(repeated("a", 120), true, std::nullopt); }),
              CloneServiceError::missingSystemPrompt());
    EXPECT_EQ(modelRequests().size(), 3u);
}

TEST_F(CloneServiceTest, MaterialBounds) {
    server.on("POST", testing::kNvidiaChatPath)
        .reply(200, "application/json", chatReply(R"({"system_prompt": "ok"})"));
    // 99 characters (after collapsing) fail before any model call; 100 are enough.
    const std::string ninetyNine = " " + repeated("字", 49) + " \n\t " + repeated("字", 49) + " ";
    EXPECT_EQ(cloneErrorOf([&] { clone->buildCloneProfile(ninetyNine, true, std::nullopt); }),
              CloneServiceError::contentTooShort(100));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_NO_THROW(clone->buildCloneProfile(repeated("字", 100), true, std::nullopt));

    // 9000 characters are cut to the first 8000.
    server.clearRequests();
    clone->buildCloneProfile(repeated("😀", 8000) + repeated("x", 1000), true, std::nullopt);
    const auto requests = modelRequests();
    ASSERT_EQ(requests.size(), 1u);
    const Json messages = bodyOf(requests[0])["messages"];
    std::string user;
    for (const Json& message : messages) {
        if (getString(message, "role", "") == "user") user = dumpCompact(message["content"]);
    }
    EXPECT_NE(user.find(repeated("😀", 8000)), std::string::npos);
    EXPECT_EQ(user.find('x'), std::string::npos);
}

TEST_F(CloneServiceTest, LinkModeScrapesFirstAndPassesScrapeErrorsThrough) {
    server.on("POST", "/v0/scrape").reply(200, "application/json", R"({"success": false, "error": "blocked"})");
    EXPECT_EQ(cloneErrorOf([&] { clone->buildCloneProfile("https://example.org", false, std::nullopt); }),
              CloneServiceError::serverError("blocked"));
    EXPECT_TRUE(modelRequests().empty());

    server.on("POST", "/v0/scrape")
        .reply(200, "application/json", dumpCompact(Json{{"data", {{"markdown", repeated("page ", 40)}}}}));
    server.on("POST", testing::kNvidiaChatPath).reply(200, "application/json", chatReply(R"({"system_prompt": "P"})"));
    EXPECT_EQ(clone->buildCloneProfile("https://example.org", false, std::nullopt), (CloneProfile{"P", ""}));
}

TEST_F(CloneServiceTest, NoTextModelsIsAnInvalidResponse) {
    configure([](GatewaySettings& s) { s.textModels.clear(); });
    EXPECT_EQ(cloneErrorOf([&] { clone->buildCloneProfile(repeated("a", 200), true, std::nullopt); }),
              CloneServiceError::invalidResponse());
}

}  // namespace
}  // namespace corvanta
