#include <filesystem>
#include <thread>

#include "Account/AccountFixture.h"
#include "Foundation/Log.h"

namespace corvanta::testing {
namespace {

TEST(SupabaseErrorTest, DescriptionsAreTheTextsShownToTheUser) {
    const std::pair<SupabaseError, std::string> cases[] = {
        {SupabaseError::requestFailed(400, "Invalid login credentials"),
         "Supabase request failed (400): Invalid login credentials"},
        {SupabaseError::invalidResponse(), "Invalid response from Supabase"},
        {SupabaseError::missingAuthCode(), "Supabase auth code missing"},
        {SupabaseError::missingSession(), "Supabase session not returned"},
        {SupabaseError::oauthCanceled(), "OAuth was canceled"},
        {SupabaseError::notConfigured(), "The account service is not configured on this system"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(std::string(error.what()), text);
}

TEST(SupabaseErrorMessageTest, PicksTheFirstUsableTextOfAnErrorBody) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"error":"invalid_grant","error_description":"Invalid login credentials"})", "Invalid login credentials"},
        {R"({"error_description":"","message":"From message"})", "From message"},
        {R"({"msg":"Only msg"})", "Only msg"},
        {R"({"error":"plain error"})", "plain error"},
        {R"({"error":{"message":"nested message"}})", "nested message"},
        {R"({"error":{"error_description":"nested description"}})", "nested description"},
        {R"({"errors":[{"message":"first"},{"msg":"second"},{"other":1}]})", "first, second"},
        {R"({"errors":[{"message":"first"},"loose"],"code":"fallback_code"})", "fallback_code"},
        {R"({"errors":[{"message":"","msg":"second key"},{"msg":""}]})", "second key"},
        {R"({"errors":[{"msg":""}],"code":"blank_errors"})", "blank_errors"},
        {R"({"code":"over_request_rate_limit"})", "over_request_rate_limit"},
        {R"({"code":429})", R"({"code":429})"},
        {"  <html>Bad gateway</html>\n", "<html>Bad gateway</html>"},
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        {R"(["not","an","object"])", R"(["not","an","object"])"},
        // A body that is not UTF-8 is read as Latin-1, so the message is well-formed text.
        {"{\"\xABrror\":\"caf\xE9\"}", "{\"\u00ABrror\":\"caf\u00E9\"}"},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(SupabaseService::errorMessage(body), expected) << body;
    }
}

TEST(SupabaseErrorMessageTest, ALongTextIsCutOnACharacterBoundary) {
    std::string body = R"({"message":")";
    for (int i = 0; i < 400; ++i) body += "é";
    body += R"("})";
    const std::optional<std::string> message = SupabaseService::errorMessage(body);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->size(), SupabaseService::kMaxMessageLength * 2);  // two bytes per character
}

TEST_F(AccountTest, StoreSessionWritesTheReplyAndKeepsWhatItLacks) {
    signInLocally();
    struct Case {
        const char* name;
        SupabaseAuthResponse reply;
        std::string refresh, userId, email;
        std::chrono::seconds expiresIn;
    };
    const Case cases[] = {
        {"full reply", {"a2", "r2", 600, "bearer", SupabaseUser{"user-2", "b@example.com"}}, "r2", "user-2",
         "b@example.com", 600s},
        {"no refresh token", {"a2", std::nullopt, 600, std::nullopt, std::nullopt}, "refresh-1", "user-1",
         "a@example.com", 600s},
        {"no expiry", {"a2", "r2", std::nullopt, std::nullopt, std::nullopt}, "r2", "user-1", "a@example.com", 0s},
        {"user without e-mail", {"a2", "r2", 60, std::nullopt, SupabaseUser{"user-3", std::nullopt}}, "r2",
         "user-3", "a@example.com", 60s},
    };
    for (const Case& c : cases) {
        signInLocally();
        storage->updateSettings([](AppSettings& s) { s.userLoggedIn = false; });
        service->storeSession(c.reply);
        EXPECT_EQ(settings().supabaseAccessToken, "a2") << c.name;
        EXPECT_EQ(settings().supabaseRefreshToken, c.refresh) << c.name;
        EXPECT_EQ(settings().supabaseTokenExpiresAt, service->now() + c.expiresIn) << c.name;
        EXPECT_EQ(settings().supabaseUserId, c.userId) << c.name;
        EXPECT_EQ(settings().supabaseUserEmail, c.email) << c.name;
        EXPECT_TRUE(settings().userLoggedIn) << c.name;
    }
}

TEST_F(AccountTest, AReplyWithoutAccessTokenChangesNothingAndClearingKeepsTheName) {
    signInLocally();
    const AppSettings before = settings();
    EXPECT_THROW(service->storeSession({std::nullopt, "r2", 60, std::nullopt, SupabaseUser{"x", "y"}}), SupabaseError);
    EXPECT_EQ(settings(), before);

    service->clearSession();
    EXPECT_FALSE(service->hasAccessToken());
    EXPECT_EQ(settings().supabaseRefreshToken, "");
    EXPECT_FALSE(settings().supabaseTokenExpiresAt);
    EXPECT_EQ(settings().supabaseUserId, "");
    EXPECT_EQ(settings().supabaseUserEmail, "");
    EXPECT_FALSE(settings().userLoggedIn);
    EXPECT_EQ(settings().userDisplayName, "Dana");
}

TEST_F(AccountTest, StoredTokensGoToTheSecretStoreNotTheDefaultsFile) {
    service->storeSession({"secret-access-token", "secret-refresh-token", 3600, std::nullopt, SupabaseUser{"u", "e@x"}});
    storage->flushSettings();
    const std::string file = TempDir::read(StoragePaths::underBases(dir.path() / "config", dir.path() / "data").defaultsFile());
    EXPECT_EQ(file.find("secret-access-token"), std::string::npos);
    EXPECT_EQ(file.find("secret-refresh-token"), std::string::npos);
    const auto contents = secrets->contents();
    bool access = false, refresh = false;
    for (const auto& [key, value] : contents) {
        access = access || value.find("secret-access-token") != std::string::npos;
        refresh = refresh || value.find("secret-refresh-token") != std::string::npos;
    }
    EXPECT_TRUE(access);
    EXPECT_TRUE(refresh);
}

TEST_F(AccountTest, RefreshRenewsOnlyWithinTheMargin) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
    const std::pair<std::chrono::seconds, bool> cases[] = {{61s, false}, {60s, true}, {1s, true}, {-300s, true}};
    for (const auto& [left, renews] : cases) {
        server.clearRequests();
        signInLocally(left);
        ASSERT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), renews ? 1u : 0u) << left.count();
        if (!renews) {
            EXPECT_EQ(settings().supabaseAccessToken, "access-1");
            continue;
        }
        const RecordedRequest& sent = requests.front();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, "/auth/v1/token");
        EXPECT_EQ(sent.query, "grant_type=refresh_token");
        EXPECT_EQ(sent.header("apikey"), kKey);
        EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kKey);
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(bodyOf(sent), (nlohmann::json{{"refresh_token", "refresh-1"}}));
        EXPECT_EQ(settings().supabaseAccessToken, "access-2");
        EXPECT_EQ(settings().supabaseRefreshToken, "refresh-2");
        EXPECT_EQ(settings().supabaseTokenExpiresAt, service->now() + 3600s);
    }
}

TEST_F(AccountTest, NoRefreshWithoutRefreshTokenOrExpiry) {
    signInLocally(-10s);
    storage->updateSettings([](AppSettings& s) { s.supabaseTokenExpiresAt.reset(); });
    ASSERT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
    signInLocally(-10s);
    storage->updateSettings([](AppSettings& s) { s.supabaseRefreshToken.clear(); });
    ASSERT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountTest, ARefusedRefreshIsLoggedAndChangesNothing) {
    server.on("POST", "/auth/v1/token")
        .reply(400, "application/json", R"({"error":"invalid_grant","error_description":"Refresh Token Not Found"})");
    signInLocally(-10s);
    const AppSettings before = settings();
    ScopedLogCapture log;
    ASSERT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(log.contains(
        "[Supabase] Session refresh failed: Supabase request failed (400): Refresh Token Not Found"));
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("refresh-1"), std::string::npos) << line;
}

TEST_F(AccountTest, ARefreshReplyWithoutAccessTokenIsLoggedAsMissingSession) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", R"({"refresh_token":"r9"})");
    signInLocally(-10s);
    const AppSettings before = settings();
    ScopedLogCapture log;
    ASSERT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(log.contains("[Supabase] Session refresh failed: Supabase session not returned"));
}

TEST_F(AccountTest, ConcurrentRefreshesShareOneRequest) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2")).delay(200ms);
    signInLocally(10s);
    int finished = 0;
    for (int i = 0; i < 3; ++i) {
        spawn(loop, service->refreshSessionIfNeeded(), [&finished](Outcome<void> outcome) {
            EXPECT_TRUE(outcome.succeeded());
            ++finished;
        });
    }
    ASSERT_TRUE(loop.runUntil([&] { return finished == 3; }, 20s));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(settings().supabaseAccessToken, "access-2");
    // Once renewed, a later call has nothing to do.
    ASSERT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AccountTest, TokenFailureStatusWithEmptyBodyUsesTheFallbackText) {
    server.on("POST", "/auth/v1/token").reply(503, "text/plain", "");
    const auto outcome = finish(service->requestToken("password", {{"email", "e"}, {"password", "p"}}));
    EXPECT_EQ(failureText(outcome), "Supabase request failed (503): Supabase auth failed");
}

TEST_F(AccountTest, MalformedTokenRepliesFailTheDecoding) {
    const std::string bodies[] = {
        R"({"access_token":"a","user":{"email":"no id"}})",
        R"({"access_token":42})",
        R"({"access_token":"a","expires_in":"soon"})",
        "not json",
    };
    for (const std::string& body : bodies) {
        server.on("POST", "/auth/v1/token").reply(200, "application/json", body);
        const auto outcome = finish(service->requestToken("password", {}));
        ASSERT_FALSE(outcome.succeeded()) << body;
        EXPECT_THROW(std::rethrow_exception(outcome.error()), SupabaseDecodingError) << body;
    }
    // Nulls count as absent.
    FakeHttpServer local;
    local.on("POST", "/auth/v1/token")
        .reply(200, "application/json", R"({"access_token":"a","refresh_token":null,"user":null,"x":1})");
    service = makeService(local.baseURL());
    const auto outcome = finish(service->requestToken("password", {}));
    ASSERT_TRUE(outcome.succeeded()) << failureText(outcome);
}

}  // namespace
}  // namespace corvanta::testing
