#include "Account/AccountFixture.h"

namespace corvanta::testing {
namespace {

TEST_F(AccountTest, WithoutConfigurationEveryOperationFailsAtOnceAndSendsNothing) {
    const SupabaseConfiguration blanks[] = {
        {"", kKey, kDomain},
        {server.baseURL(), "", kDomain},
        {server.baseURL(), kKey, ""},
    };
    const std::string text = "The account service is not configured on this system";
    for (const SupabaseConfiguration& configuration : blanks) {
        service = makeService(configuration.baseURL, configuration.publishableKey, configuration.emailDomain);
        signInLocally(-10s);
        EXPECT_EQ(failureText(finish(service->signIn("alice", "pw"))), text);
        EXPECT_EQ(failureText(finish(service->signUp("alice", "pw"))), text);
        EXPECT_EQ(failureText(finish(service->signInWithGoogle())), text);
        EXPECT_EQ(failureText(finish(service->fetchProfile())), text);
        EXPECT_EQ(failureText(finish(service->fetchUserMetadata())), text);
        EXPECT_EQ(failureText(finish(service->upsertProfile({"user-1", std::nullopt, "Dana"}))), text);
        EXPECT_EQ(failureText(finish(service->updateUserMetadata({{"display_name", "Dana"}}))), text);
        EXPECT_EQ(failureText(finish(service->requestToken("password", {}))), text);
        // These return at once.
        EXPECT_TRUE(finish(service->refreshSessionIfNeeded()).succeeded());
        EXPECT_TRUE(finish(service->refreshUser()).succeeded());
        EXPECT_EQ(settings().supabaseAccessToken, "access-1");
        // Signing out still signs out locally.
        EXPECT_TRUE(finish(service->logout()).succeeded());
        EXPECT_FALSE(settings().userLoggedIn);
    }
    EXPECT_TRUE(web->startedURLs.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountTest, ABaseURLThatIsNotHttpsOrLoopbackIsRefusedBeforeSending) {
    for (const std::string& base : {"http://10.0.0.1:" + std::to_string(server.port()), std::string("ftp://127.0.0.1"),
                                   std::string("http://user:pw@127.0.0.1:1"), std::string("not a url")}) {
        service = makeService(base);
        signInLocally();
        EXPECT_EQ(failureText(finish(service->signIn("alice", "pw"))), "Invalid response from Supabase") << base;
        EXPECT_EQ(failureText(finish(service->fetchUserMetadata())), "Invalid response from Supabase") << base;
        EXPECT_EQ(failureText(finish(service->signInWithGoogle())), "Invalid response from Supabase") << base;
    }
    EXPECT_TRUE(web->startedURLs.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AccountTest, ARedirectIsARefusalAndTheKeyNeverReachesTheOtherHost) {
    FakeHttpServer other;
    other.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("stolen"));
    other.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    server.on("POST", "/auth/v1/token").redirect(307, other.baseURL() + "/auth/v1/token");
    server.on("GET", "/auth/v1/user").redirect(302, other.baseURL() + "/auth/v1/user");
    EXPECT_EQ(failureText(finish(service->signIn("alice", "pw"))).substr(0, 30), "Supabase request failed (307):");
    signInLocally();
    EXPECT_EQ(failureText(finish(service->fetchUserMetadata())).substr(0, 30), "Supabase request failed (302):");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(settings().supabaseAccessToken, "access-1");
}

TEST_F(AccountTest, AnOversizedReplyIsATransportFailure) {
    server.on("GET", "/auth/v1/user")
        .reply(200, "application/json", R"({"user_metadata":{"x":")" + std::string(2 * 1024 * 1024, 'a') + "\"}}");
    signInLocally();
    const auto outcome = finish(service->fetchUserMetadata());
    ASSERT_FALSE(outcome.succeeded());
    EXPECT_THROW(std::rethrow_exception(outcome.error()), SupabaseTransportError);
}

}  // namespace
}  // namespace corvanta::testing
