#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/Completion.h"
#include "Foundation/Dates.h"
#include "Foundation/Http.h"
#include "Foundation/Json.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Task.h"
#include "Platform/WebAuthSession.h"
#include "Storage/StorageManager.h"

namespace corvanta {

struct SupabaseUser {
    std::string id;
    std::optional<std::string> email;

    friend bool operator==(const SupabaseUser&, const SupabaseUser&) = default;
};

// The reply of every token grant; a sign-up's session has the same fields.
struct SupabaseAuthResponse {
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::int64_t> expiresIn;  // seconds
    std::optional<std::string> tokenType;
    std::optional<SupabaseUser> user;

    friend bool operator==(const SupabaseAuthResponse&, const SupabaseAuthResponse&) = default;
};
using SupabaseSession = SupabaseAuthResponse;

struct SupabaseSignUpResponse {
    std::optional<SupabaseUser> user;
    std::optional<SupabaseSession> session;
};

// A row of the "profiles" table.
struct SupabaseProfile {
    std::string id;
    std::optional<std::string> email;
    std::optional<std::string> displayName;

    friend bool operator==(const SupabaseProfile&, const SupabaseProfile&) = default;
};

// Why an account operation failed; what() is the text shown to the user.
class SupabaseError : public std::exception {
public:
    enum class Kind { requestFailed, invalidResponse, missingAuthCode, missingSession, oauthCanceled, notConfigured };

    static SupabaseError requestFailed(long status, std::string message);
    static SupabaseError invalidResponse() { return SupabaseError(Kind::invalidResponse); }
    static SupabaseError missingAuthCode() { return SupabaseError(Kind::missingAuthCode); }
    static SupabaseError missingSession() { return SupabaseError(Kind::missingSession); }
    static SupabaseError oauthCanceled() { return SupabaseError(Kind::oauthCanceled); }
    static SupabaseError notConfigured() { return SupabaseError(Kind::notConfigured); }

    Kind kind() const { return kind_; }
    long status() const { return status_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    explicit SupabaseError(Kind kind, long status = 0, std::string message = {});

    Kind kind_;
    long status_ = 0;
    std::string message_;
    std::string description_;
};

// The transfer of an account request failed (connection, time-out, reply too large, ...).
class SupabaseTransportError : public std::runtime_error {
public:
    explicit SupabaseTransportError(http::Error error)
        : std::runtime_error(error.message.empty() ? std::string(http::errorKindName(error.kind)) : error.message),
          kind_(error.kind) {}
    http::ErrorKind kind() const { return kind_; }

private:
    http::ErrorKind kind_;
};

// A success reply whose body is not the expected shape.
class SupabaseDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The readers of the service's success replies: a token reply, a sign-up reply (a user, and a
// session when sign-in needs no confirmation) and the rows of the profiles table (the first row,
// nothing for none). Each throws SupabaseDecodingError for a body that is not JSON or not of that
// shape.
SupabaseAuthResponse decodeSupabaseTokenReply(std::string_view body);
SupabaseSignUpResponse decodeSupabaseSignUpReply(std::string_view body);
std::optional<SupabaseProfile> decodeSupabaseProfileRows(std::string_view body);

// Where the hosted account service is. Read from the user defaults when the service is built; no
// value is built in, and the service refuses every account action while one of them is blank.
struct SupabaseConfiguration {
    static constexpr std::string_view kBaseURLEntry = "corvanta.accountBaseURL";
    static constexpr std::string_view kPublishableKeyEntry = StorageManager::kAccountPublishableKeyEntry;
    static constexpr std::string_view kEmailDomainEntry = "corvanta.accountEmailDomain";

    std::string baseURL;         // https, or http to a loopback host
    std::string publishableKey;  // sent with every request
    std::string emailDomain;     // domain of the addresses derived from usernames

    // The three trimmed entries of the user defaults (blank when missing).
    static SupabaseConfiguration fromUserDefaults(const StorageManager::UserDefaults& defaults);
    bool configured() const { return !baseURL.empty() && !publishableKey.empty() && !emailDomain.empty(); }
};

// Client of the hosted authentication-and-database service behind the optional account: password
// and browser sign-in, sign-up, the session refresh, the user's profile row and metadata, and
// sign-out. The session lives in the account fields of the settings record, never here: every
// operation reads them from the store, writes them through it and asks for a save.
//
// Main loop only. Operations are tasks on the loop; their HTTP runs on workers. The service must
// outlive the tasks it returns. Every request sends the publishable key, follows no redirect (a
// 3xx is a refusal, so the key never reaches another host), and has a bounded reply and a total
// deadline. Nothing here logs a token, password, verifier, code or callback address.
class SupabaseService {
public:
    static constexpr std::string_view kUsernameEmailPrefix = "u_";
    // A session expiring within this margin is renewed.
    static constexpr std::chrono::seconds kRefreshMargin{60};
    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};
    static constexpr std::chrono::milliseconds kRequestDeadline{120'000};
    static constexpr std::size_t kMaxReplyBytes = 1024 * 1024;
    // The longest error text taken from a reply body.
    static constexpr std::size_t kMaxMessageLength = 300;

    struct Dependencies {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storage;
        SupabaseConfiguration configuration;
        // May be null: browser sign-in is then refused as invalidResponse.
        std::shared_ptr<WebAuthSession> webAuth;
        // The wall-clock time at which the loop's clock read `loop.now()` when the service was
        // built; the service's clock runs on from there with the loop's.
        TimePoint wallClockAtStart = std::chrono::system_clock::now();
    };

    explicit SupabaseService(Dependencies dependencies);
    SupabaseService(const SupabaseService&) = delete;
    SupabaseService& operator=(const SupabaseService&) = delete;

    const SupabaseConfiguration& configuration() const { return configuration_; }
    bool isConfigured() const { return configuration_.configured(); }
    // The current time on the service's clock.
    TimePoint now() const;

    // ---- Session store ----

    // True when the settings hold a non-empty access token.
    bool hasAccessToken() const;
    // Writes tokens, expiry and identity from a token reply and signs in; throws missingSession,
    // writing nothing, when the reply has no access token.
    void storeSession(const SupabaseAuthResponse& response);
    // Signs out locally: tokens, expiry and identity emptied; the display name stays.
    void clearSession();

    // The first usable error text of a failure reply body, cut to kMaxMessageLength characters.
    static std::optional<std::string> errorMessage(std::string_view body);

    // ---- Token requests ----

    Task<SupabaseAuthResponse> requestToken(std::string grantType, std::map<std::string, std::string> body);
    // Renews the stored session when it expires within kRefreshMargin. Never fails: a failure is
    // logged and leaves the session as it was. Callers arriving while a renewal is in flight
    // await that one instead of sending their own.
    Task<void> refreshSessionIfNeeded();

    // ---- Password sign-in and sign-up ----

    struct AuthEmail {
        std::string email;
        std::optional<std::string> username;
    };
    // The sign-in address of an account text: an address as typed (trimmed), or for a username an
    // address derived from its lower-cased form, with the trimmed username.
    AuthEmail authEmail(std::string_view account) const;
    Task<void> signIn(std::string account, std::string password);
    Task<void> signUp(std::string account, std::string password);
    // Applies the profile row and metadata of the signed-in user to the settings, or pushes the
    // local profile when the user has no row yet.
    Task<void> loadProfileAfterSignIn();

    // ---- Browser sign-in ----

    // A new random verifier: 32 secure random bytes in unpadded base64url (43 characters).
    static std::string makeCodeVerifier();
    // The S256 challenge of a verifier.
    static std::string codeChallenge(std::string_view verifier);
    // The value of the first "code" query item of a callback address.
    static std::optional<std::string> authorizationCode(std::string_view callbackURL);
    // Signs in with Google in the user's browser. A flow started while another is pending ends the
    // older one with oauthCanceled.
    Task<void> signInWithGoogle();
    // Ends a browser sign-in that waits for the browser; it then fails with oauthCanceled.
    void cancelWebSignIn() {
        if (webAuth_) webAuth_->cancel();
    }

    // ---- Profile, user and sign-out ----

    Task<std::optional<SupabaseProfile>> fetchProfile();
    // The "user_metadata" object of the user record, if any.
    Task<std::optional<Json>> fetchUserMetadata();
    Task<void> upsertProfile(SupabaseProfile profile);
    // PUT of the metadata, retried once as PATCH when the PUT is refused with 404 or 405.
    Task<void> updateUserMetadata(Json metadata);
    Task<void> sendUserUpdate(http::Method method, Json metadata);
    // {"display_name": trimmed name}, or an empty object for a blank name.
    static Json makeUserMetadata(std::string_view displayName);
    // Pushes the locally held profile (id, e-mail, display name) to the row and the metadata.
    Task<void> refreshUser();
    // Tells the service and signs out locally, whatever the service answers.
    Task<void> logout();

    // Runs after a browser sign-in came back (the application raises its window).
    void setWebSignInReturnedHandler(std::function<void()> handler) { webSignInReturned_ = std::move(handler); }

private:
    struct Sent {
        long status = 0;
        std::string body;
    };
    enum class Bearer { publishableKey, accessToken };

    void requireConfigured() const;
    // The request with the key headers, the time limits and no redirects; throws invalidResponse
    // when the base URL may not be used.
    http::Request makeRequest(http::Method method, std::string url, Bearer bearer) const;
    std::string endpoint(std::string_view path) const;
    // Sends on a worker; transport failures become SupabaseTransportError.
    Task<Sent> send(http::Request request);
    // The body of a 2xx reply; requestFailed with the reply's message or `fallback` otherwise.
    static std::string checked(const Sent& sent, std::string_view fallback);
    Task<SupabaseSignUpResponse> requestSignUp(Json body);
    Task<void> renewSession();
    void adoptUsernameAsDisplayName(const std::optional<std::string>& username);
    void setDisplayNameIfPlaceholder(const std::string& name);
    void recordSignedUpUser(const SupabaseSignUpResponse& response);
    Task<std::string> startWebAuthSession(std::string url);

    MainLoop& loop_;
    std::shared_ptr<StorageManager> storage_;
    SupabaseConfiguration configuration_;
    std::shared_ptr<WebAuthSession> webAuth_;
    TimePoint wallClockAtStart_;
    std::chrono::milliseconds loopClockAtStart_;
    std::shared_ptr<Completion<void>> refreshInFlight_;
    std::function<void()> webSignInReturned_;
};

}  // namespace corvanta
