#include "Account/AccountFixture.h"
#include "Foundation/Log.h"

namespace corvanta::testing {
namespace {

constexpr std::string_view kAuthorizePrefix =
    "/auth/v1/authorize?provider=google&redirect_to=ostaveil://auth/callback&flow_type=pkce"
    "&code_challenge_method=S256&code_challenge=";

TEST(PkceTest, VerifierAndChallengeAreUnpaddedBase64Url) {
    // RFC 7636, appendix B.
    EXPECT_EQ(SupabaseService::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string first = SupabaseService::makeCodeVerifier();
    const std::string second = SupabaseService::makeCodeVerifier();
    EXPECT_NE(first, second);
    for (const std::string& verifier : {first, second}) {
        EXPECT_EQ(verifier.size(), 43u);
        EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(SupabaseService::codeChallenge(verifier), qtChallenge(verifier));
    }
}

TEST(PkceTest, TheFirstCodeItemOfTheCallbackWins) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"ostaveil://auth/callback?code=abc", "abc"},
        {"ostaveil://auth/callback?state=x&code=abc&code=def", "abc"},
        {"http://127.0.0.1:4711/auth/callback?code=a%2Bb%20c", "a+b c"},
        {"ostaveil://auth/callback?code", std::nullopt},
        {"ostaveil://auth/callback?codes=abc", std::nullopt},
        {"ostaveil://auth/callback?error=access_denied&error_description=Denied", std::nullopt},
        {"ostaveil://auth/callback", std::nullopt},
    };
    for (const auto& [url, code] : cases) EXPECT_EQ(SupabaseService::authorizationCode(url), code) << url;
}

TEST_F(AccountTest, GoogleSignInOpensTheAuthorizeURLAndExchangesTheCode) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-g"));
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-1","display_name":"G User"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    bool returned = false;
    service->setWebSignInReturnedHandler([&returned] { returned = true; });

    std::optional<Outcome<void>> result;
    spawn(loop, service->signInWithGoogle(), [&](Outcome<void> outcome) { result.emplace(std::move(outcome)); });
    loop.runUntilIdle();
    ASSERT_EQ(web->startedURLs.size(), 1u);
    const std::string& url = web->startedURLs[0];
    const std::string prefix = server.baseURL() + std::string(kAuthorizePrefix);
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    const std::string challenge = url.substr(prefix.size());
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_TRUE(server.requests().empty());

    web->finish("ostaveil://auth/callback?code=the-code");
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20s));
    ASSERT_TRUE(result->succeeded()) << failureText(*result);
    EXPECT_TRUE(returned);

    const RecordedRequest exchange = server.requests().front();
    EXPECT_EQ(exchange.path, "/auth/v1/token");
    EXPECT_EQ(exchange.query, "grant_type=pkce");
    EXPECT_EQ(exchange.header("Authorization"), std::string("Bearer ") + kKey);
    const nlohmann::json body = bodyOf(exchange);
    EXPECT_EQ(body.size(), 2u);
    EXPECT_EQ(body["auth_code"], "the-code");
    EXPECT_EQ(qtChallenge(body["code_verifier"].get<std::string>()), challenge);
    EXPECT_TRUE(settings().userLoggedIn);
    EXPECT_EQ(settings().supabaseAccessToken, "access-g");
    EXPECT_EQ(settings().userDisplayName, "G User");
}

TEST_F(AccountTest, GoogleSignInEndsWithoutTouchingTheSettings) {
    struct Case {
        const char* name;
        std::function<void(FakeWebAuthSession&)> end;
        std::string failure;
    };
    const Case cases[] = {
        {"canceled", [](FakeWebAuthSession& w) { w.cancel(); }, "OAuth was canceled"},
        {"no code", [](FakeWebAuthSession& w) { w.finish("ostaveil://auth/callback?error=access_denied&error_description=No"); },
         "Supabase auth code missing"},
        {"empty code", [](FakeWebAuthSession& w) { w.finish("ostaveil://auth/callback?code="); },
         "Supabase auth code missing"},
        {"broken off", [](FakeWebAuthSession& w) { w.fail("listener failed"); }, "listener failed"},
    };
    signInLocally();
    const AppSettings before = settings();
    for (const Case& c : cases) {
        std::optional<Outcome<void>> result;
        spawn(loop, service->signInWithGoogle(), [&](Outcome<void> outcome) { result.emplace(std::move(outcome)); });
        loop.runUntilIdle();
        ASSERT_TRUE(web->pending()) << c.name;
        c.end(*web);
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20s));
        EXPECT_EQ(failureText(*result), c.failure) << c.name;
        EXPECT_EQ(settings(), before) << c.name;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountTest, ASecondGoogleFlowCancelsTheFirstAndKeepsItsOwnVerifier) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-g"));
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-1"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    std::optional<Outcome<void>> first, second;
    spawn(loop, service->signInWithGoogle(), [&](Outcome<void> outcome) { first.emplace(std::move(outcome)); });
    loop.runUntilIdle();
    spawn(loop, service->signInWithGoogle(), [&](Outcome<void> outcome) { second.emplace(std::move(outcome)); });
    ASSERT_TRUE(loop.runUntil([&] { return first.has_value(); }, 20s));
    EXPECT_EQ(failureText(*first), "OAuth was canceled");
    ASSERT_EQ(web->startedURLs.size(), 2u);
    EXPECT_NE(web->startedURLs[0], web->startedURLs[1]);

    web->finish("ostaveil://auth/callback?code=second");
    ASSERT_TRUE(loop.runUntil([&] { return second.has_value(); }, 20s));
    ASSERT_TRUE(second->succeeded()) << failureText(*second);
    const nlohmann::json body = bodyOf(server.requests().front());
    const std::string& url = web->startedURLs[1];
    EXPECT_EQ(url.substr(url.size() - 43), qtChallenge(body["code_verifier"].get<std::string>()));
}

TEST_F(AccountTest, GoogleSignInIsRefusedWhenTheBrowserCannotBeUsed) {
    web->canStart = false;
    EXPECT_EQ(failureText(finish(service->signInWithGoogle())), "Invalid response from Supabase");
    web->canStart = true;
    web->canPrepare = false;
    EXPECT_EQ(failureText(finish(service->signInWithGoogle())), "Invalid response from Supabase");
    EXPECT_TRUE(web->startedURLs.empty());
}

TEST_F(AccountTest, ARefusedCodeExchangeIsReported) {
    server.on("POST", "/auth/v1/token").reply(400, "application/json", R"({"msg":"invalid flow state"})");
    std::optional<Outcome<void>> result;
    spawn(loop, service->signInWithGoogle(), [&](Outcome<void> outcome) { result.emplace(std::move(outcome)); });
    loop.runUntilIdle();
    web->finish("ostaveil://auth/callback?code=x");
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20s));
    EXPECT_EQ(failureText(*result), "Supabase request failed (400): invalid flow state");
    EXPECT_FALSE(settings().userLoggedIn);
}

}  // namespace
}  // namespace corvanta::testing
