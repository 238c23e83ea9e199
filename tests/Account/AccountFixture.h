#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Account/SupabaseService.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Fake/FakeWebAuthSession.h"
#include "Storage/StorageManager.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

namespace corvanta::testing {

using namespace std::chrono_literals;

inline constexpr const char* kKey = "sb_publishable_test_key_0123456789abcdefghijklm";
inline constexpr const char* kDomain = "users.corvanta.test";

// SHA-256 and unpadded base64url computed with Qt, independently of the service's own helpers.
inline std::string qtChallenge(const std::string& text) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
    return digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// A token reply body.
inline std::string tokenReply(const std::string& access, std::optional<std::string> refresh = "refresh-2",
                              std::optional<int> expiresIn = 3600,
                              nlohmann::json user = {{"id", "user-1"}, {"email", "a@example.com"}}) {
    nlohmann::json body = {{"access_token", access}, {"token_type", "bearer"}};
    if (refresh) body["refresh_token"] = *refresh;
    if (expiresIn) body["expires_in"] = *expiresIn;
    if (!user.is_null()) body["user"] = user;
    return body.dump();
}

// The account service on the manual loop over a store in a temporary folder (with a fake secret
// store), talking to a loopback server, with the browser sign-in faked.
class AccountTest : public ::testing::Test {
protected:
    AccountTest() { service = makeService(server.baseURL()); }

    std::unique_ptr<SupabaseService> makeService(std::string baseURL, std::string key = kKey,
                                                 std::string domain = kDomain) {
        return std::make_unique<SupabaseService>(SupabaseService::Dependencies{
            .loop = loop,
            .storage = storage,
            .configuration = {std::move(baseURL), std::move(key), std::move(domain)},
            .webAuth = web,
            .wallClockAtStart = start,
        });
    }

    // Runs the task to its end (HTTP runs on workers in real time; the virtual clock stands).
    template <class T>
    Outcome<T> finish(Task<T> task) {
        std::optional<Outcome<T>> result;
        spawn(loop, std::move(task), [&result](Outcome<T> outcome) { result.emplace(std::move(outcome)); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20s));
        if (!result) return Outcome<T>::failure(std::make_exception_ptr(std::runtime_error("did not finish")));
        return std::move(*result);
    }
    // The text of the exception a task ended with ("" when it succeeded).
    template <class T>
    static std::string failureText(const Outcome<T>& outcome) {
        if (outcome.succeeded()) return "";
        try {
            std::rethrow_exception(outcome.error());
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    const AppSettings& settings() const { return storage->settings(); }
    // A signed-in session whose access token expires `expiresIn` after the service's clock now.
    void signInLocally(std::chrono::seconds expiresIn = 3600s, std::string userId = "user-1",
                       std::string email = "a@example.com", std::string displayName = "Dana") {
        const TimePoint expiry = service->now() + expiresIn;
        storage->updateSettings([&](AppSettings& s) {
            s.supabaseAccessToken = "access-1";
            s.supabaseRefreshToken = "refresh-1";
            s.supabaseTokenExpiresAt = expiry;
            s.supabaseUserId = userId;
            s.supabaseUserEmail = email;
            s.userDisplayName = displayName;
            s.userLoggedIn = true;
        });
    }
    static nlohmann::json bodyOf(const RecordedRequest& request) { return nlohmann::json::parse(request.body); }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, secrets, {}});
    FakeHttpServer server;
    std::shared_ptr<FakeWebAuthSession> web = std::make_shared<FakeWebAuthSession>();
    TimePoint start = TimePoint(std::chrono::seconds(1'790'000'000));
    std::unique_ptr<SupabaseService> service;
};

}  // namespace corvanta::testing
