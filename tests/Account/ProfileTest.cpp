#include "Account/AccountFixture.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

namespace corvanta::testing {
namespace {

TEST_F(AccountTest, FetchProfileReadsTheFirstRowOfTheUser) {
    signInLocally(3600s, "9f3c-user");
    server.on("GET", "/rest/v1/profiles")
        .reply(200, "application/json", R"([{"id":"9f3c-user","email":"a@b","display_name":"First"},{"id":"other"}])")
        .reply(200, "application/json", "[]")
        .reply(200, "application/json", R"([{"email":"no id"}])");
    auto first = finish(service->fetchProfile());
    ASSERT_TRUE(first.succeeded()) << failureText(first);
    EXPECT_EQ(first.value(), (SupabaseProfile{"9f3c-user", "a@b", "First"}));
    auto none = finish(service->fetchProfile());
    ASSERT_TRUE(none.succeeded());
    EXPECT_FALSE(none.value());
    EXPECT_FALSE(finish(service->fetchProfile()).succeeded());

    const RecordedRequest sent = server.requests().front();
    EXPECT_EQ(sent.query, "id=eq.9f3c-user&select=*");
    EXPECT_EQ(sent.header("apikey"), kKey);
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.header("Accept"), "application/json");
}

TEST_F(AccountTest, FetchProfileRenewsAnExpiringSessionFirstAndNeedsAUserId) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2", "r2", 3600, nullptr));
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", "[]");
    signInLocally(30s);
    ASSERT_TRUE(finish(service->fetchProfile()).succeeded());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/auth/v1/token");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer access-2");

    server.clearRequests();
    storage->updateSettings([](AppSettings& s) { s.supabaseUserId.clear(); });
    auto outcome = finish(service->fetchProfile());
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_FALSE(outcome.value());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountTest, RefreshUserUpsertsTheRowThenTheMetadata) {
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    struct Case {
        std::string email, displayName;
        nlohmann::json row;
        bool sendsMetadata;
        nlohmann::json metadata;
    };
    const Case cases[] = {
        {"a@example.com", "  Dana  ", {{"id", "user-1"}, {"email", "a@example.com"}, {"display_name", "  Dana  "}}, true,
         {{"data", {{"display_name", "Dana"}}}}},
        {"", "", {{"id", "user-1"}, {"display_name", ""}}, false, nullptr},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        signInLocally(3600s, "user-1", c.email, c.displayName);
        ASSERT_TRUE(finish(service->refreshUser()).succeeded());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.sendsMetadata ? 2u : 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, "/rest/v1/profiles");
        EXPECT_EQ(requests[0].query, "on_conflict=id");
        EXPECT_EQ(requests[0].header("Prefer"), "resolution=merge-duplicates");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-1");
        EXPECT_EQ(bodyOf(requests[0]), c.row);
        if (c.sendsMetadata) {
            EXPECT_EQ(requests[1].method, "PUT");
            EXPECT_EQ(requests[1].path, "/auth/v1/user");
            EXPECT_EQ(bodyOf(requests[1]), c.metadata);
        }
    }
    // Nobody signed in: nothing is sent.
    server.clearRequests();
    service->clearSession();
    ASSERT_TRUE(finish(service->refreshUser()).succeeded());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountTest, AFailedUpsertStillSendsTheMetadataAndThenFails) {
    server.on("POST", "/rest/v1/profiles").reply(409, "application/json", "");
    server.on("PUT", "/auth/v1/user").reply(500);
    signInLocally();
    EXPECT_EQ(failureText(finish(service->refreshUser())), "Supabase request failed (409): Supabase profile upsert failed");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "PUT");
}

TEST_F(AccountTest, TheMetadataUpdateRetriesAsPatchOnlyFor404And405) {
    struct Case {
        int putStatus;
        int patchStatus;
        std::vector<std::string> methods;
        std::string failure;
    };
    const Case cases[] = {
        {200, 200, {"PUT"}, ""},
        {405, 200, {"PUT", "PATCH"}, ""},
        {404, 200, {"PUT", "PATCH"}, ""},
        {405, 403, {"PUT", "PATCH"}, "Supabase request failed (403): Supabase user update failed"},
        {400, 200, {"PUT"}, "Supabase request failed (400): Supabase user update failed"},
        {302, 200, {"PUT"}, "Supabase request failed (302): Supabase user update failed"},
    };
    signInLocally();
    for (const Case& c : cases) {
        FakeHttpServer local;
        local.on("PUT", "/auth/v1/user").reply(c.putStatus, "text/plain", "");
        local.on("PATCH", "/auth/v1/user").reply(c.patchStatus, "text/plain", "");
        service = makeService(local.baseURL());
        const nlohmann::json metadata = {{"display_name", "Dana"}};
        EXPECT_EQ(failureText(finish(service->updateUserMetadata(metadata))), c.failure) << c.putStatus;
        std::vector<std::string> methods;
        for (const RecordedRequest& request : local.requests()) {
            methods.push_back(request.method);
            EXPECT_EQ(bodyOf(request), (nlohmann::json{{"data", metadata}}));
        }
        EXPECT_EQ(methods, c.methods) << c.putStatus;
    }
}

TEST_F(AccountTest, FetchUserMetadataReadsOnlyAnObject) {
    signInLocally();
    server.on("GET", "/auth/v1/user")
        .reply(200, "application/json", R"({"id":"u","user_metadata":{"display_name":"Meta"}})")
        .reply(200, "application/json", R"({"id":"u","user_metadata":"text"})")
        .reply(200, "application/json", "[1]")
        .reply(403, "application/json", "");
    auto first = finish(service->fetchUserMetadata());
    ASSERT_TRUE(first.succeeded());
    EXPECT_EQ(first.value(), (nlohmann::json{{"display_name", "Meta"}}));
    EXPECT_FALSE(finish(service->fetchUserMetadata()).take());
    EXPECT_FALSE(finish(service->fetchUserMetadata()).take());
    EXPECT_EQ(failureText(finish(service->fetchUserMetadata())), "Supabase request failed (403): Supabase user fetch failed");
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer access-1");
}

TEST_F(AccountTest, LogoutAlwaysSignsOut) {
    // Refused by the service.
    server.on("POST", "/auth/v1/logout").reply(401, "application/json", R"({"message":"bad jwt"})");
    signInLocally();
    ASSERT_TRUE(finish(service->logout()).succeeded());
    EXPECT_FALSE(settings().userLoggedIn);
    EXPECT_FALSE(service->hasAccessToken());
    EXPECT_EQ(settings().userDisplayName, "Dana");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(server.requests()[0].header("apikey"), kKey);

    // No stored token: the request still goes out, with the bare scheme.
    server.clearRequests();
    ASSERT_TRUE(finish(service->logout()).succeeded());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(text::trimmed(server.requests()[0].header("Authorization")), "Bearer");

    // The service cannot be reached.
    int closedPort = 0;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    service = makeService("http://127.0.0.1:" + std::to_string(closedPort));
    signInLocally();
    ScopedLogCapture log;
    ASSERT_TRUE(finish(service->logout()).succeeded());
    EXPECT_FALSE(settings().userLoggedIn);
    EXPECT_EQ(settings().supabaseRefreshToken, "");
    EXPECT_TRUE(log.contains("[Supabase] Logout failed: "));
}

TEST_F(AccountTest, LogoutReplacesThePathOfTheBaseURL) {
    server.on("POST", "/auth/v1/logout").reply(204);
    service = makeService(server.baseURL() + "/project/");
    signInLocally();
    ASSERT_TRUE(finish(service->logout()).succeeded());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/auth/v1/logout");
}

}  // namespace
}  // namespace corvanta::testing
