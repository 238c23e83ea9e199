#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <QApplication>

#include "Account/SupabaseService.h"
#include "Account/Views/ProfileSettingsView.h"
#include "Foundation/Http.h"
#include "Foundation/ManualMainLoop.h"
#include "Kit/Views/PillButton.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Fake/FakeUrlOpener.h"
#include "Platform/Linux/LoopbackWebAuthSession.h"
#include "Platform/Linux/XdgUrlOpener.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// A plain GET from another thread, as a browser would send it.
std::future<http::Result> browserGet(std::string url, http::Method method = http::Method::get) {
    return std::async(std::launch::async, [url = std::move(url), method] {
        http::Request request;
        request.method = method;
        request.url = url;
        request.deadline = 10s;
        return http::perform(request);
    });
}

class LoopbackWebAuthTest : public ::testing::Test {
protected:
    // Prepares and starts a flow; its result lands in `result`.
    std::string startFlow() {
        const std::optional<std::string> redirect = session->prepare();
        EXPECT_TRUE(redirect);
        if (!redirect) return "";
        EXPECT_TRUE(session->start("https://accounts.example/authorize?x=1",
                                   [this](WebAuthSession::Result r) { result.emplace(std::move(r)); }));
        return *redirect;
    }

    ManualMainLoop loop;
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::unique_ptr<LoopbackWebAuthSession> session = std::make_unique<LoopbackWebAuthSession>(loop, opener, 60s);
    std::optional<WebAuthSession::Result> result;
};

TEST_F(LoopbackWebAuthTest, TheRedirectWithACodeEndsTheFlowAndOtherRequestsDoNot) {
    const std::string redirect = startFlow();
    ASSERT_EQ(redirect, "http://127.0.0.1:" + std::to_string(session->port()) + "/auth/callback");
    EXPECT_EQ(opener->urls, std::vector<std::string>{"https://accounts.example/authorize?x=1"});

    const std::string base = "http://127.0.0.1:" + std::to_string(session->port());
    for (const auto& [url, method] : {std::pair{base + "/other?code=zzz", http::Method::get},
                                      std::pair{base + "/auth/callback/x?code=zzz", http::Method::get},
                                      std::pair{redirect + "?code=zzz", http::Method::post}}) {
        const http::Result answer = browserGet(url, method).get();
        ASSERT_TRUE(answer.ok()) << url;
        EXPECT_EQ(answer->status, 404) << url;
        loop.runUntilIdle();
        EXPECT_FALSE(result) << url;
    }

    const http::Result answer = browserGet(redirect + "?code=secret-code&state=s").get();
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("close this tab"), std::string::npos);
    EXPECT_EQ(answer->body.find("secret-code"), std::string::npos);
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 10s));
    EXPECT_EQ(result->kind, WebAuthSession::Result::Kind::callback);
    EXPECT_EQ(result->callbackURL, redirect + "?code=secret-code&state=s");
    EXPECT_EQ(SupabaseService::authorizationCode(result->callbackURL), "secret-code");

    // The listener is gone.
    EXPECT_FALSE(browserGet(redirect + "?code=again").get().ok());
}

TEST_F(LoopbackWebAuthTest, CancelAndTheTimeOutEndTheFlowAsCanceled) {
    const std::string redirect = startFlow();
    session->cancel();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, WebAuthSession::Result::Kind::canceled);
    EXPECT_FALSE(browserGet(redirect + "?code=late").get().ok());

    result.reset();
    startFlow();
    loop.advance(59s);
    EXPECT_FALSE(result);
    loop.advance(1s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, WebAuthSession::Result::Kind::canceled);
}

TEST_F(LoopbackWebAuthTest, ANewFlowEndsThePendingOne) {
    startFlow();
    ASSERT_TRUE(session->prepare());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, WebAuthSession::Result::Kind::canceled);
}

TEST_F(LoopbackWebAuthTest, StartingIsRefusedWithoutPrepareOrABrowser) {
    EXPECT_FALSE(session->start("https://a.example", [](WebAuthSession::Result) {}));
    opener->succeeds = false;
    ASSERT_TRUE(session->prepare());
    EXPECT_FALSE(session->start("https://a.example", [](WebAuthSession::Result) {}));
    EXPECT_EQ(session->port(), 0);
}

// ---- Browser sign-in end to end: the real opener, a stub browser and the real listener ----

// An xdg-open first on PATH that plays the browser: it reads redirect_to from the authorize URL,
// tries a wrong path first, then GETs the redirect with a code.
class StubBrowser {
public:
    StubBrowser() : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        const auto script = dir_.write("xdg-open", R"(#!/usr/bin/python3
import os, sys, urllib.parse, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
query = urllib.parse.urlsplit(sys.argv[1]).query
redirect = urllib.parse.parse_qs(query)["redirect_to"][0]
try:
    opener.open(redirect.replace("/auth/callback", "/favicon.ico"), timeout=10)
except Exception:
    pass
page = opener.open(redirect + "?code=browser-code", timeout=10).read().decode()
open(")" + (dir_ / "page.tmp").string() + R"(", "w").write(page)
os.rename(")" + (dir_ / "page.tmp").string() + R"(", ")" + (dir_ / "page.txt").string() + R"(")
)");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (dir_.path().string() + ":" + saved_).c_str(), 1);
    }
    ~StubBrowser() { setenv("PATH", saved_.c_str(), 1); }
    std::filesystem::path page() const { return dir_ / "page.txt"; }

private:
    testing::TempDir dir_;
    std::string saved_;
};

TEST(BrowserSignInEndToEnd, CompletesThroughXdgOpenAndTheLoopbackListener) {
    StubBrowser browser;
    ManualMainLoop loop;
    testing::TempDir dir;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, std::make_shared<FakeSecretStore>(), {}});
    testing::FakeHttpServer server;
    server.on("POST", "/auth/v1/token")
        .reply(200, "application/json",
               R"({"access_token":"access-b","refresh_token":"refresh-b","expires_in":3600,"user":{"id":"user-b"}})");
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-b","display_name":"Browser"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    auto web = std::make_shared<LoopbackWebAuthSession>(loop, std::make_shared<XdgUrlOpener>());
    SupabaseService service({.loop = loop,
                             .storage = storage,
                             .configuration = {server.baseURL(), "sb_publishable_key", "users.example"},
                             .webAuth = web});

    std::optional<Outcome<void>> outcome;
    spawn(loop, service.signInWithGoogle(), [&](Outcome<void> done) { outcome.emplace(std::move(done)); });
    ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 30s));
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_TRUE(storage->settings().userLoggedIn);
    EXPECT_EQ(storage->settings().supabaseAccessToken, "access-b");
    EXPECT_EQ(storage->settings().userDisplayName, "Browser");

    const testing::RecordedRequest exchange = server.requests().front();
    EXPECT_EQ(exchange.query, "grant_type=pkce");
    EXPECT_EQ(nlohmann::json::parse(exchange.body)["auth_code"], "browser-code");
    ASSERT_TRUE(loop.runUntil([&] { return std::filesystem::exists(browser.page()); }, 10s));
    EXPECT_EQ(testing::TempDir::read(browser.page()).find("browser-code"), std::string::npos);
}

// The profile page's Google button, through the real opener, the stub browser and the listener,
// ends with the page signed in.
TEST(BrowserSignInEndToEnd, TheProfilePagesGoogleButtonSignsIn) {
    testing::ensureWidgetApplication();
    StubBrowser browser;
    ManualMainLoop loop;
    testing::TempDir dir;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, std::make_shared<FakeSecretStore>(), {}});
    testing::FakeHttpServer server;
    server.on("POST", "/auth/v1/token")
        .reply(200, "application/json",
               R"({"access_token":"access-b","refresh_token":"refresh-b","expires_in":3600,"user":{"id":"user-b","email":"b@example.com"}})");
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-b","display_name":"Browser"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    auto web = std::make_shared<LoopbackWebAuthSession>(loop, std::make_shared<XdgUrlOpener>());
    auto service = std::make_shared<SupabaseService>(
        SupabaseService::Dependencies{.loop = loop,
                                      .storage = storage,
                                      .configuration = {server.baseURL(), "sb_publishable_key", "users.example"},
                                      .webAuth = web});
    DashboardContext context;
    context.storage = storage;
    context.account = service;
    context.loop = &loop;
    ProfileSettingsView page(ProfilePageModel::create({loop, storage, service}), context);
    page.resize(640, 900);
    page.show();
    QApplication::processEvents();

    page.googleButton()->click();
    ASSERT_TRUE(loop.runUntil(
        [&] {
            QApplication::processEvents();
            return !page.model().state().isAuthBusy;
        },
        30s));
    EXPECT_EQ(page.model().state().authError, std::nullopt);
    EXPECT_EQ(page.statusLabel()->text(), "Signed in with Google.");
    EXPECT_FALSE(page.loginForm()->isVisible());
    EXPECT_EQ(page.accountLine()->text(), "b@example.com");
    EXPECT_TRUE(storage->settings().userLoggedIn);
}

}  // namespace
}  // namespace corvanta
