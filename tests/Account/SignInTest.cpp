#include <algorithm>

#include "Account/AccountFixture.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

namespace corvanta::testing {
namespace {

struct Answer {
    int status;
    std::string contentType;
    std::string body;
};

std::vector<RecordedRequest> requestsTo(const FakeHttpServer& server, const std::string& method, const std::string& path) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server.requests()) {
        if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
}

TEST_F(AccountTest, AUsernameDerivesOneAddressWhateverItsCaseAndBlanks) {
    const std::string expected = "u_" + qtChallenge("alice").substr(0, 32) + "@" + kDomain;
    for (const std::string typed : {"alice", "ALICE", "  Alice\t", "\nalIce "}) {
        const SupabaseService::AuthEmail derived = service->authEmail(typed);
        EXPECT_EQ(derived.email, expected) << typed;
        EXPECT_EQ(derived.username, std::optional<std::string>(text::trimmed(typed))) << typed;
        const std::string local = derived.email.substr(0, derived.email.find('@'));
        EXPECT_EQ(local.size(), 34u);
        EXPECT_EQ(local.find_first_of("+/="), std::string::npos);
    }
    // Letters beyond ASCII fold the same way on every platform.
    EXPECT_EQ(service->authEmail("ÉLODIE").email, service->authEmail("élodie").email);
    EXPECT_EQ(service->authEmail("ÉLODIE").email, "u_" + qtChallenge("élodie").substr(0, 32) + "@" + kDomain);

    const SupabaseService::AuthEmail address = service->authEmail("  Bob@Example.COM ");
    EXPECT_EQ(address.email, "Bob@Example.COM");
    EXPECT_FALSE(address.username);
    EXPECT_EQ(service->authEmail("  ").email, "");
}

TEST_F(AccountTest, SignInSendsThePasswordGrantAndAdoptsTheUsername) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-1","email":"a@example.com"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", R"({"id":"user-1","user_metadata":{}})");
    struct Case {
        std::string displayName;
        std::string expected;
    };
    const Case cases[] = {{"  Corvanta User ", "Alice"}, {"Ostaveil User", "Alice"}, {"", "Alice"}, {"Dana", "Dana"},
                          {"corvanta user", "corvanta user"}};
    for (const Case& c : cases) {
        service->clearSession();
        storage->updateSettings([&](AppSettings& s) { s.userDisplayName = c.displayName; });
        server.clearRequests();
        const auto outcome = finish(service->signIn(" Alice ", " pass word "));
        ASSERT_TRUE(outcome.succeeded()) << failureText(outcome);
        EXPECT_EQ(settings().userDisplayName, c.expected) << c.displayName;
        EXPECT_TRUE(settings().userLoggedIn);
        EXPECT_EQ(settings().supabaseAccessToken, "access-2");

        const auto token = requestsTo(server, "POST", "/auth/v1/token");
        ASSERT_EQ(token.size(), 1u);
        EXPECT_EQ(token[0].query, "grant_type=password");
        EXPECT_EQ(bodyOf(token[0]), (nlohmann::json{{"email", service->authEmail("alice").email}, {"password", " pass word "}}));
        EXPECT_EQ(token[0].header("Authorization"), std::string("Bearer ") + kKey);
    }
}

TEST_F(AccountTest, SignInAppliesTheProfileRowOrTheMetadataName) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
    struct Case {
        const char* name;
        Answer profile;
        Answer user;
        std::string displayName;
        std::string email;
        bool logsFetchFailure;
    };
    const Case cases[] = {
        {"row with a name", {200, "application/json", R"([{"id":"user-1","email":"row@example.com","display_name":"Row Name"}])"},
         {200, "application/json", R"({"user_metadata":{"display_name":"Meta"}})"}, "Row Name", "row@example.com", false},
        {"row with an empty name", {200, "application/json", R"([{"id":"user-1","display_name":""}])"},
         {200, "application/json", R"({"user_metadata":{"display_name":"  ","displayName":"Meta Two"}})"}, "Meta Two",
         "a@example.com", false},
        {"fetch fails, metadata read", {500, "application/json", R"({"message":"boom"})"},
         {200, "application/json", R"({"user_metadata":{"username":"meta_user"}})"}, "meta_user", "a@example.com", true},
        {"fetch fails, no metadata", {500, "text/plain", ""}, {401, "text/plain", ""}, "Dana", "a@example.com", true},
    };
    for (const Case& c : cases) {
        FakeHttpServer local;
        local.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
        local.on("GET", "/rest/v1/profiles").reply(c.profile.status, c.profile.contentType, c.profile.body);
        local.on("GET", "/auth/v1/user").reply(c.user.status, c.user.contentType, c.user.body);
        service = makeService(local.baseURL());
        service->clearSession();
        storage->updateSettings([](AppSettings& s) { s.userDisplayName = "Dana"; });
        ScopedLogCapture log;
        const auto outcome = finish(service->signIn("a@example.com", "pw"));
        ASSERT_TRUE(outcome.succeeded()) << c.name << ": " << failureText(outcome);
        EXPECT_EQ(settings().userDisplayName, c.displayName) << c.name;
        EXPECT_EQ(settings().supabaseUserEmail, c.email) << c.name;
        EXPECT_EQ(log.contains("[Supabase] Profile fetch failed: Supabase request failed (500)"), c.logsFetchFailure)
            << c.name;
        const auto fetch = requestsTo(local, "GET", "/rest/v1/profiles");
        ASSERT_EQ(fetch.size(), 1u);
        EXPECT_EQ(fetch[0].query, "id=eq.user-1&select=*");
        EXPECT_EQ(fetch[0].header("Authorization"), "Bearer access-2");
        EXPECT_EQ(fetch[0].header("Accept"), "application/json");
        EXPECT_TRUE(requestsTo(local, "POST", "/rest/v1/profiles").empty()) << c.name;
    }
}

TEST_F(AccountTest, SignInWithoutAProfileRowPushesTheLocalProfile) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", "[]");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", R"({"user_metadata":{}})");
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    storage->updateSettings([](AppSettings& s) { s.userDisplayName = "Corvanta User"; });
    const auto outcome = finish(service->signIn("Alice", "pw"));
    ASSERT_TRUE(outcome.succeeded()) << failureText(outcome);
    const auto upsert = requestsTo(server, "POST", "/rest/v1/profiles");
    ASSERT_EQ(upsert.size(), 1u);
    EXPECT_EQ(bodyOf(upsert[0]), (nlohmann::json{{"id", "user-1"}, {"email", "a@example.com"}, {"display_name", "Alice"}}));
    const auto update = requestsTo(server, "PUT", "/auth/v1/user");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(bodyOf(update[0]), (nlohmann::json{{"data", {{"display_name", "Alice"}}}}));
}

TEST_F(AccountTest, ARefusedSignInStoresNothing) {
    server.on("POST", "/auth/v1/token")
        .reply(400, "application/json", R"({"error":"invalid_grant","error_description":"Invalid login credentials"})");
    const AppSettings before = settings();
    const auto outcome = finish(service->signIn("alice", "wrong"));
    EXPECT_EQ(failureText(outcome), "Supabase request failed (400): Invalid login credentials");
    EXPECT_EQ(settings(), before);
    // An empty account text is not refused locally.
    EXPECT_FALSE(finish(service->signIn("", "pw")).succeeded());
    EXPECT_EQ(bodyOf(server.requests().back())["email"], "");
}

TEST_F(AccountTest, SignUpWithASessionStoresItAndSendsTheUsername) {
    server.on("POST", "/auth/v1/signup")
        .reply(200, "application/json",
               R"({"user":{"id":"user-9","email":"x@y"},"session":)" + tokenReply("access-9", "refresh-9", 3600,
                                                                                   {{"id", "user-9"}}) + "}");
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-9","display_name":"Zed"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    const auto outcome = finish(service->signUp("  Zed ", "secret"));
    ASSERT_TRUE(outcome.succeeded()) << failureText(outcome);
    const auto signup = requestsTo(server, "POST", "/auth/v1/signup");
    ASSERT_EQ(signup.size(), 1u);
    EXPECT_EQ(signup[0].query, "");
    EXPECT_EQ(signup[0].header("apikey"), kKey);
    EXPECT_EQ(signup[0].header("Authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(bodyOf(signup[0]), (nlohmann::json{{"email", service->authEmail("zed").email},
                                                 {"password", "secret"},
                                                 {"data", {{"username", "Zed"}, {"display_name", "Zed"}}}}));
    EXPECT_TRUE(settings().userLoggedIn);
    EXPECT_EQ(settings().supabaseAccessToken, "access-9");
    EXPECT_EQ(settings().supabaseUserId, "user-9");
    EXPECT_EQ(settings().userDisplayName, "Zed");
    EXPECT_TRUE(requestsTo(server, "POST", "/auth/v1/token").empty());
}

TEST_F(AccountTest, SignUpWithoutASessionSignsInOrReportsTheConfirmation) {
    struct Case {
        const char* name;
        std::string signUpReply;
        Answer tokenReply;
        std::string failure;
        bool loggedIn;
        std::string userId;
    };
    const Case cases[] = {
        {"sign-in works", R"({"user":{"id":"user-5","email":"e@x.test"},"session":null})",
         {200, "application/json", tokenReply("access-5", "refresh-5", 3600, {{"id", "user-5"}})}, "", true, "user-5"},
        {"session without token", R"({"user":{"id":"user-5"},"session":{"refresh_token":"r"}})",
         {200, "application/json", tokenReply("access-5", "refresh-5", 3600, {{"id", "user-5"}})}, "", true, "user-5"},
        {"confirmation needed", R"({"user":{"id":"user-6","email":"e@x.test"}})",
         {403, "application/json", R"({"error_description":"Email not confirmed"})"},
         "Supabase request failed (400): Signup succeeded, but email confirmation is still enabled in Supabase. "
         "Disable email confirmation to allow instant sign-in.",
         false, "user-6"},
        {"no user either", R"({})", {400, "text/plain", ""},
         "Supabase request failed (400): Signup succeeded, but email confirmation is still enabled in Supabase. "
         "Disable email confirmation to allow instant sign-in.",
         false, ""},
    };
    for (const Case& c : cases) {
        FakeHttpServer local;
        local.on("POST", "/auth/v1/signup").reply(200, "application/json", c.signUpReply);
        local.on("POST", "/auth/v1/token").reply(c.tokenReply.status, c.tokenReply.contentType, c.tokenReply.body);
        local.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-5"}])");
        local.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
        service = makeService(local.baseURL());
        service->clearSession();
        storage->updateSettings([](AppSettings& s) { s.supabaseUserId = "stale"; });
        const auto outcome = finish(service->signUp("e@x.test", "pw"));
        EXPECT_EQ(failureText(outcome), c.failure) << c.name;
        EXPECT_EQ(settings().userLoggedIn, c.loggedIn) << c.name;
        EXPECT_EQ(settings().supabaseUserId, c.userId) << c.name;
        const auto signup = requestsTo(local, "POST", "/auth/v1/signup");
        ASSERT_EQ(signup.size(), 1u);
        EXPECT_FALSE(bodyOf(signup[0]).contains("data")) << c.name;  // an address brings no username
        const auto token = requestsTo(local, "POST", "/auth/v1/token");
        ASSERT_EQ(token.size(), 1u) << c.name;
        EXPECT_EQ(bodyOf(token[0]), (nlohmann::json{{"email", "e@x.test"}, {"password", "pw"}}));
        if (!c.loggedIn) {
            EXPECT_EQ(settings().supabaseAccessToken, "") << c.name;
        }
    }
}

TEST_F(AccountTest, ARefusedSignUpStoresNothing) {
    server.on("POST", "/auth/v1/signup").reply(422, "application/json", "");
    const AppSettings before = settings();
    EXPECT_EQ(failureText(finish(service->signUp("bob", "pw"))), "Supabase request failed (422): Supabase signup failed");
    EXPECT_EQ(settings(), before);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace corvanta::testing
