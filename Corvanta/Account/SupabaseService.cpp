#include "Account/SupabaseService.h"

#include <QUrl>

#include <algorithm>
#include <utility>

#include "Foundation/Base64.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

constexpr std::string_view kTag = "Supabase";
constexpr std::string_view kConfirmationMessage =
    "Signup succeeded, but email confirmation is still enabled in Supabase. Disable email confirmation to allow "
    "instant sign-in.";

// At most `limit` code points of a UTF-8 text.
std::string cutToCodePoints(std::string text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == limit) {
            text.resize(i);
            break;
        }
        ++count;
    }
    return text;
}

// A non-empty JSON string under `key`.
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    std::string value = member->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

[[noreturn]] void decodingFailure(std::string what) { throw SupabaseDecodingError("reply decoding failed: " + what); }

// Reads an optional member of a record: absent or null gives nullopt; another type fails the
// whole reply.
std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    if (!member->is_string()) decodingFailure(std::string(key) + " is not a string");
    return member->get<std::string>();
}

std::optional<SupabaseUser> decodeUser(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    if (!member->is_object()) decodingFailure(std::string(key) + " is not an object");
    const std::optional<std::string> id = optionalText(*member, "id");
    if (!id) decodingFailure("user without id");
    return SupabaseUser{*id, optionalText(*member, "email")};
}

SupabaseAuthResponse decodeAuthResponse(const Json& object) {
    if (!object.is_object()) decodingFailure("not an object");
    SupabaseAuthResponse response;
    response.accessToken = optionalText(object, "access_token");
    response.refreshToken = optionalText(object, "refresh_token");
    if (const Json* expires = findMember(object, "expires_in"); expires != nullptr && !expires->is_null()) {
        const std::optional<std::int64_t> seconds = asInt<std::int64_t>(*expires);
        if (!seconds) decodingFailure("expires_in is not an integer");
        response.expiresIn = seconds;
    }
    response.tokenType = optionalText(object, "token_type");
    response.user = decodeUser(object, "user");
    return response;
}

Json parseReply(std::string_view body) {
    Expected<Json> parsed = parseJson(body);
    if (!parsed) decodingFailure(parsed.error().message);
    return std::move(parsed).value();
}

SupabaseProfile decodeProfile(const Json& row) {
    if (!row.is_object()) decodingFailure("profile is not an object");
    const std::optional<std::string> id = optionalText(row, "id");
    if (!id) decodingFailure("profile without id");
    return SupabaseProfile{*id, optionalText(row, "email"), optionalText(row, "display_name")};
}

bool isLoopbackHost(const QString& host) {
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
           host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

bool isPlaceholderName(const std::string& name) {
    const std::string trimmed = text::trimmed(name);
    return trimmed.empty() || trimmed == "Corvanta User" || trimmed == "Ostaveil User";
}

}  // namespace

SupabaseAuthResponse decodeSupabaseTokenReply(std::string_view body) { return decodeAuthResponse(parseReply(body)); }

SupabaseSignUpResponse decodeSupabaseSignUpReply(std::string_view body) {
    const Json reply = parseReply(body);
    if (!reply.is_object()) decodingFailure("not an object");
    SupabaseSignUpResponse response;
    response.user = decodeUser(reply, "user");
    if (const Json* session = findMember(reply, "session"); session != nullptr && !session->is_null()) {
        response.session = decodeAuthResponse(*session);
    }
    return response;
}

std::optional<SupabaseProfile> decodeSupabaseProfileRows(std::string_view body) {
    const Json rows = parseReply(body);
    if (!rows.is_array()) decodingFailure("profiles reply is not an array");
    std::optional<SupabaseProfile> first;
    for (const Json& row : rows) {
        SupabaseProfile profile = decodeProfile(row);
        if (!first) first = std::move(profile);
    }
    return first;
}

// ---- Errors and configuration ----

SupabaseError::SupabaseError(Kind kind, long status, std::string message)
    : kind_(kind), status_(status), message_(std::move(message)) {
    switch (kind_) {
    case Kind::requestFailed:
        description_ = "Supabase request failed (" + std::to_string(status_) + "): " + message_;
        break;
    case Kind::invalidResponse: description_ = "Invalid response from Supabase"; break;
    case Kind::missingAuthCode: description_ = "Supabase auth code missing"; break;
    case Kind::missingSession: description_ = "Supabase session not returned"; break;
    case Kind::oauthCanceled: description_ = "OAuth was canceled"; break;
    case Kind::notConfigured:
        description_ = "The account service is not configured on this system";
        break;
    }
}

SupabaseError SupabaseError::requestFailed(long status, std::string message) {
    return SupabaseError(Kind::requestFailed, status, std::move(message));
}

SupabaseConfiguration SupabaseConfiguration::fromUserDefaults(const StorageManager::UserDefaults& defaults) {
    const auto entry = [&](std::string_view key) { return text::trimmed(defaults.string(key).value_or("")); };
    return {entry(kBaseURLEntry), entry(kPublishableKeyEntry), entry(kEmailDomainEntry)};
}

SupabaseService::SupabaseService(Dependencies dependencies)
    : loop_(dependencies.loop),
      storage_(std::move(dependencies.storage)),
      configuration_(std::move(dependencies.configuration)),
      webAuth_(std::move(dependencies.webAuth)),
      wallClockAtStart_(dependencies.wallClockAtStart),
      loopClockAtStart_(loop_.now()) {
    while (!configuration_.baseURL.empty() && configuration_.baseURL.back() == '/') configuration_.baseURL.pop_back();
}

TimePoint SupabaseService::now() const {
    return wallClockAtStart_ + std::chrono::duration_cast<TimePoint::duration>(loop_.now() - loopClockAtStart_);
}

// ---- Session store ----

bool SupabaseService::hasAccessToken() const { return !storage_->settings().supabaseAccessToken.empty(); }

void SupabaseService::storeSession(const SupabaseAuthResponse& response) {
    if (!response.accessToken) throw SupabaseError::missingSession();
    const TimePoint expiry = now() + std::chrono::seconds(response.expiresIn.value_or(0));
    storage_->updateSettings([&](AppSettings& settings) {
        settings.supabaseAccessToken = *response.accessToken;
        if (response.refreshToken) settings.supabaseRefreshToken = *response.refreshToken;
        settings.supabaseTokenExpiresAt = expiry;
        if (response.user) {
            settings.supabaseUserId = response.user->id;
            if (response.user->email) settings.supabaseUserEmail = *response.user->email;
        }
        settings.userLoggedIn = true;
    });
    storage_->saveSettings();
}

void SupabaseService::clearSession() {
    storage_->updateSettings([](AppSettings& settings) {
        settings.supabaseAccessToken.clear();
        settings.supabaseRefreshToken.clear();
        settings.supabaseTokenExpiresAt.reset();
        settings.supabaseUserId.clear();
        settings.supabaseUserEmail.clear();
        settings.userLoggedIn = false;
    });
    storage_->saveSettings();
}

std::optional<std::string> SupabaseService::errorMessage(std::string_view body) {
    const auto pick = [&]() -> std::optional<std::string> {
        const Expected<Json> parsed = parseJson(body);
        if (parsed && parsed->is_object()) {
            const Json& object = *parsed;
            for (const std::string_view key : {"error_description", "message", "msg", "error"}) {
                if (auto found = nonEmptyText(object, key)) return found;
            }
            if (const Json* error = findMember(object, "error"); error != nullptr && error->is_object()) {
                if (auto found = nonEmptyText(*error, "message")) return found;
                if (auto found = nonEmptyText(*error, "error_description")) return found;
            }
            if (const Json* errors = findMember(object, "errors"); errors != nullptr && errors->is_array()) {
                const bool allObjects =
                    std::all_of(errors->begin(), errors->end(), [](const Json& item) { return item.is_object(); });
                if (allObjects) {
                    std::string joined;
                    bool any = false;
                    // Each item's first non-empty text; items without one add nothing (not even a
                    // separator), so the message is never blank.
                    for (const Json& item : *errors) {
                        for (const std::string_view key : {"message", "msg", "error"}) {
                            if (auto found = nonEmptyText(item, key)) {
                                if (any) joined += ", ";
                                joined += *found;
                                any = true;
                                break;
                            }
                        }
                    }
                    if (any) return joined;
                }
            }
            if (auto found = nonEmptyText(object, "code")) return found;
        }
        // A body that is no JSON is shown as text: bytes that are not UTF-8 (a Latin-1 error page)
        // are decoded as such rather than shown, logged or stored as broken text.
        std::string whole =
            text::trimmed(text::isValidUtf8(body)
                              ? std::string(body)
                              : QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size())).toStdString());
        if (whole.empty()) return std::nullopt;
        return whole;
    };
    std::optional<std::string> message = pick();
    if (message) *message = cutToCodePoints(std::move(*message), kMaxMessageLength);
    return message;
}

// ---- Requests ----

void SupabaseService::requireConfigured() const {
    if (!isConfigured()) throw SupabaseError::notConfigured();
}

std::string SupabaseService::endpoint(std::string_view path) const {
    return configuration_.baseURL + std::string(path);
}

http::Request SupabaseService::makeRequest(http::Method method, std::string url, Bearer bearer) const {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool allowed = parsed.isValid() && !parsed.host().isEmpty() && parsed.userInfo().isEmpty() &&
                         (scheme == QStringLiteral("https") ||
                          (scheme == QStringLiteral("http") && isLoopbackHost(parsed.host())));
    if (!allowed) throw SupabaseError::invalidResponse();
    http::Request request;
    request.method = method;
    request.url = std::move(url);
    request.idleTimeout = kIdleTimeout;
    request.deadline = kRequestDeadline;
    request.maxRedirects = 0;
    request.maxResponseBytes = kMaxReplyBytes;
    request.headers.add("apikey", configuration_.publishableKey);
    const std::string& token =
        bearer == Bearer::accessToken ? storage_->settings().supabaseAccessToken : configuration_.publishableKey;
    request.headers.add("Authorization", "Bearer " + token);
    return request;
}

Task<SupabaseService::Sent> SupabaseService::send(http::Request request) {
    auto transfer = [request = std::move(request)](std::stop_token stop) { return http::perform(request, stop); };
    http::Result result = co_await onWorker(std::move(transfer));
    if (!result) throw SupabaseTransportError(result.error());
    co_return Sent{result->status, std::move(result).response().body};
}

std::string SupabaseService::checked(const Sent& sent, std::string_view fallback) {
    if (sent.status >= 200 && sent.status <= 299) return sent.body;
    throw SupabaseError::requestFailed(sent.status, errorMessage(sent.body).value_or(std::string(fallback)));
}

// ---- Token requests ----

Task<SupabaseAuthResponse> SupabaseService::requestToken(std::string grantType,
                                                         std::map<std::string, std::string> body) {
    requireConfigured();
    const std::string url = endpoint("/auth/v1/token") + "?" + http::encodeQueryComponents({{"grant_type", grantType}});
    http::Request request = makeRequest(http::Method::post, url, Bearer::publishableKey);
    request.headers.add("Content-Type", "application/json");
    Json object = Json::object();
    for (const auto& [key, value] : body) object[key] = value;
    request.body = dumpCompact(object);
    const Sent sent = co_await send(std::move(request));
    co_return decodeSupabaseTokenReply(checked(sent, "Supabase auth failed"));
}

Task<void> SupabaseService::refreshSessionIfNeeded() {
    if (!isConfigured()) co_return;
    if (refreshInFlight_) {
        const std::shared_ptr<Completion<void>> inFlight = refreshInFlight_;
        co_await inFlight->wait();
        co_return;
    }
    const AppSettings& settings = storage_->settings();
    if (settings.supabaseRefreshToken.empty() || !settings.supabaseTokenExpiresAt) co_return;
    if (now() + kRefreshMargin < *settings.supabaseTokenExpiresAt) co_return;

    const auto flight = Completion<void>::create();
    refreshInFlight_ = flight;
    std::exception_ptr cancelled;
    try {
        co_await renewSession();
    } catch (const CancellationError&) {
        cancelled = std::current_exception();
    } catch (const std::exception& error) {
        log(kTag, std::string("Session refresh failed: ") + error.what());
    }
    if (refreshInFlight_ == flight) refreshInFlight_.reset();
    flight->succeed();
    if (cancelled) std::rethrow_exception(cancelled);
}

Task<void> SupabaseService::renewSession() {
    const std::string refreshToken = storage_->settings().supabaseRefreshToken;
    std::map<std::string, std::string> body{{"refresh_token", refreshToken}};
    const SupabaseAuthResponse reply = co_await requestToken("refresh_token", std::move(body));
    storeSession(reply);
}

// ---- Password sign-in and sign-up ----

SupabaseService::AuthEmail SupabaseService::authEmail(std::string_view account) const {
    const std::string trimmed = text::trimmed(account);
    if (trimmed.empty()) return {};
    if (trimmed.find('@') != std::string::npos) return {trimmed, std::nullopt};
    const std::string encoded = base64UrlEncode(sha256Digest(text::lowercased(trimmed)));
    return {std::string(kUsernameEmailPrefix) + encoded.substr(0, 32) + "@" + configuration_.emailDomain, trimmed};
}

Task<void> SupabaseService::signIn(std::string account, std::string password) {
    requireConfigured();
    const AuthEmail derived = authEmail(account);
    std::map<std::string, std::string> body{{"email", derived.email}, {"password", std::move(password)}};
    const SupabaseAuthResponse reply = co_await requestToken("password", std::move(body));
    storeSession(reply);
    adoptUsernameAsDisplayName(derived.username);
    try {
        co_await loadProfileAfterSignIn();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // The sign-in itself succeeded; the profile follows at the next push.
    }
}

Task<SupabaseSignUpResponse> SupabaseService::requestSignUp(Json body) {
    http::Request request = makeRequest(http::Method::post, endpoint("/auth/v1/signup"), Bearer::publishableKey);
    request.headers.add("Content-Type", "application/json");
    request.body = dumpCompact(body);
    const Sent sent = co_await send(std::move(request));
    co_return decodeSupabaseSignUpReply(checked(sent, "Supabase signup failed"));
}

Task<void> SupabaseService::signUp(std::string account, std::string password) {
    requireConfigured();
    const AuthEmail derived = authEmail(account);
    Json body = {{"email", derived.email}, {"password", password}};
    if (derived.username) body["data"] = {{"username", *derived.username}, {"display_name", *derived.username}};
    const SupabaseSignUpResponse reply = co_await requestSignUp(std::move(body));
    adoptUsernameAsDisplayName(derived.username);
    if (reply.session && reply.session->accessToken) {
        storeSession(*reply.session);
        try {
            co_await loadProfileAfterSignIn();
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
        }
        co_return;
    }
    // No session: the service may want the address confirmed first. Try signing in directly.
    std::exception_ptr signInFailure;
    try {
        co_await signIn(std::move(account), std::move(password));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        signInFailure = std::current_exception();
    }
    if (!signInFailure) co_return;
    recordSignedUpUser(reply);
    try {
        std::rethrow_exception(signInFailure);
    } catch (const SupabaseError& error) {
        if (error.kind() == SupabaseError::Kind::requestFailed) {
            throw SupabaseError::requestFailed(400, std::string(kConfirmationMessage));
        }
        throw;
    }
}

void SupabaseService::adoptUsernameAsDisplayName(const std::optional<std::string>& username) {
    if (!username) return;
    const std::string trimmed = text::trimmed(*username);
    if (trimmed.empty()) return;
    setDisplayNameIfPlaceholder(trimmed);
}

void SupabaseService::setDisplayNameIfPlaceholder(const std::string& name) {
    if (!isPlaceholderName(storage_->settings().userDisplayName)) return;
    storage_->updateSettings([&](AppSettings& settings) { settings.userDisplayName = name; });
    storage_->saveSettings();
}

void SupabaseService::recordSignedUpUser(const SupabaseSignUpResponse& response) {
    storage_->updateSettings([&](AppSettings& settings) {
        settings.supabaseUserId = response.user ? response.user->id : std::string();
        settings.supabaseUserEmail = response.user ? response.user->email.value_or("") : std::string();
        settings.userLoggedIn = false;
    });
    storage_->saveSettings();
}

Task<void> SupabaseService::loadProfileAfterSignIn() {
    if (!hasAccessToken()) co_return;
    std::optional<SupabaseProfile> profile;
    bool fetchFailed = false;
    try {
        profile = co_await fetchProfile();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        log(kTag, std::string("Profile fetch failed: ") + error.what());
        fetchFailed = true;
    }
    std::optional<Json> metadata;
    try {
        metadata = co_await fetchUserMetadata();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        metadata.reset();
    }
    std::optional<std::string> metadataName;
    if (metadata) {
        for (const std::string_view key : {"display_name", "displayName", "username"}) {
            const Json* member = findMember(*metadata, key);
            if (member != nullptr && member->is_string() && !text::trimmed(member->get<std::string>()).empty()) {
                metadataName = member->get<std::string>();
                break;
            }
        }
    }
    if (profile) {
        storage_->updateSettings([&](AppSettings& settings) {
            if (profile->displayName && !profile->displayName->empty()) {
                settings.userDisplayName = *profile->displayName;
            } else if (metadataName) {
                settings.userDisplayName = *metadataName;
            }
            if (profile->email) settings.supabaseUserEmail = *profile->email;
        });
        storage_->saveSettings();
        co_return;
    }
    if (!fetchFailed) {
        co_await refreshUser();
        co_return;
    }
    if (metadata) {
        if (metadataName) {
            storage_->updateSettings([&](AppSettings& settings) { settings.userDisplayName = *metadataName; });
        }
        storage_->saveSettings();
    }
}

// ---- Browser sign-in ----

std::string SupabaseService::makeCodeVerifier() { return base64UrlEncode(secureRandomBytes(32)); }

std::string SupabaseService::codeChallenge(std::string_view verifier) {
    return base64UrlEncode(sha256Digest(verifier));
}

std::optional<std::string> SupabaseService::authorizationCode(std::string_view callbackURL) {
    const QUrl url(QString::fromStdString(std::string(callbackURL)), QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery()) return std::nullopt;
    const std::string query = url.query(QUrl::FullyEncoded).toStdString();
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item(query.data() + start, end - start);
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        if (name == "code") {
            if (equals == std::string_view::npos) return std::nullopt;
            const QByteArray value = QByteArray::fromStdString(std::string(item.substr(equals + 1)));
            return QByteArray::fromPercentEncoding(value).toStdString();
        }
        start = end + 1;
    }
    return std::nullopt;
}

Task<std::string> SupabaseService::startWebAuthSession(std::string url) {
    if (!webAuth_) throw SupabaseError::invalidResponse();
    const auto done = Completion<WebAuthSession::Result>::create();
    const bool started =
        webAuth_->start(url, [done](WebAuthSession::Result result) { done->succeed(std::move(result)); });
    if (!started) throw SupabaseError::invalidResponse();
    WebAuthSession::Result result;
    try {
        result = co_await done->wait();
    } catch (const CancellationError&) {
        // The task awaiting the browser went away: end the flow so the listener closes.
        if (!done->settled()) webAuth_->cancel();
        throw;
    }
    switch (result.kind) {
    case WebAuthSession::Result::Kind::callback:
        if (result.callbackURL.empty()) throw SupabaseError::invalidResponse();
        co_return std::move(result.callbackURL);
    case WebAuthSession::Result::Kind::canceled: throw SupabaseError::oauthCanceled();
    case WebAuthSession::Result::Kind::failed: throw std::runtime_error(result.message);
    }
    throw SupabaseError::invalidResponse();
}

Task<void> SupabaseService::signInWithGoogle() {
    requireConfigured();
    if (!webAuth_) throw SupabaseError::invalidResponse();
    // Refuses a base URL that may not be used before a listener is bound.
    makeRequest(http::Method::get, endpoint("/auth/v1/authorize"), Bearer::publishableKey);
    // prepare() ends a flow still pending; this flow's verifier stays with this flow alone.
    const std::optional<std::string> redirect = webAuth_->prepare();
    if (!redirect) throw SupabaseError::invalidResponse();
    std::string verifier = makeCodeVerifier();
    const std::string url = endpoint("/auth/v1/authorize") + "?" +
                            http::encodeQueryComponents({{"provider", "google"},
                                                         {"redirect_to", *redirect},
                                                         {"flow_type", "pkce"},
                                                         {"code_challenge_method", "S256"},
                                                         {"code_challenge", codeChallenge(verifier)}});
    const std::string callback = co_await startWebAuthSession(url);
    if (webSignInReturned_) webSignInReturned_();
    const std::optional<std::string> code = authorizationCode(callback);
    if (!code || code->empty()) throw SupabaseError::missingAuthCode();
    std::map<std::string, std::string> body{{"auth_code", *code}, {"code_verifier", std::move(verifier)}};
    verifier.clear();
    const SupabaseAuthResponse reply = co_await requestToken("pkce", std::move(body));
    storeSession(reply);
    try {
        co_await loadProfileAfterSignIn();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
    }
}

// ---- Profile, user and sign-out ----

Task<std::optional<SupabaseProfile>> SupabaseService::fetchProfile() {
    requireConfigured();
    co_await refreshSessionIfNeeded();
    const std::string userId = storage_->settings().supabaseUserId;
    if (userId.empty()) co_return std::nullopt;
    const std::string url = endpoint("/rest/v1/profiles") + "?" +
                            http::encodeQueryComponents({{"id", "eq." + userId}, {"select", "*"}});
    http::Request request = makeRequest(http::Method::get, url, Bearer::accessToken);
    request.headers.add("Accept", "application/json");
    const Sent sent = co_await send(std::move(request));
    co_return decodeSupabaseProfileRows(checked(sent, "Supabase profile fetch failed"));
}

Task<std::optional<Json>> SupabaseService::fetchUserMetadata() {
    requireConfigured();
    if (!hasAccessToken()) co_return std::nullopt;
    http::Request request = makeRequest(http::Method::get, endpoint("/auth/v1/user"), Bearer::accessToken);
    request.headers.add("Accept", "application/json");
    const Sent sent = co_await send(std::move(request));
    const Json reply = parseReply(checked(sent, "Supabase user fetch failed"));
    if (!reply.is_object()) co_return std::nullopt;
    const Json* metadata = findMember(reply, "user_metadata");
    if (metadata == nullptr || !metadata->is_object()) co_return std::nullopt;
    co_return *metadata;
}

Task<void> SupabaseService::upsertProfile(SupabaseProfile profile) {
    requireConfigured();
    co_await refreshSessionIfNeeded();
    http::Request request =
        makeRequest(http::Method::post, endpoint("/rest/v1/profiles") + "?on_conflict=id", Bearer::accessToken);
    request.headers.add("Content-Type", "application/json");
    request.headers.add("Prefer", "resolution=merge-duplicates");
    OrderedJson row = {{"id", profile.id}};
    if (profile.email) row["email"] = *profile.email;
    if (profile.displayName) row["display_name"] = *profile.displayName;
    request.body = dumpCompact(row);
    const Sent sent = co_await send(std::move(request));
    checked(sent, "Supabase profile upsert failed");
}

Task<void> SupabaseService::sendUserUpdate(http::Method method, Json metadata) {
    requireConfigured();
    http::Request request = makeRequest(method, endpoint("/auth/v1/user"), Bearer::accessToken);
    request.headers.add("Content-Type", "application/json");
    request.body = dumpCompact(Json{{"data", std::move(metadata)}});
    const Sent sent = co_await send(std::move(request));
    checked(sent, "Supabase user update failed");
}

Task<void> SupabaseService::updateUserMetadata(Json metadata) {
    requireConfigured();
    if (!hasAccessToken() || metadata.empty()) co_return;
    bool retry = false;
    try {
        co_await sendUserUpdate(http::Method::put, metadata);
    } catch (const SupabaseError& error) {
        if (error.kind() != SupabaseError::Kind::requestFailed || (error.status() != 404 && error.status() != 405)) {
            throw;
        }
        retry = true;
    }
    if (retry) co_await sendUserUpdate(http::Method::patch, std::move(metadata));
}

Json SupabaseService::makeUserMetadata(std::string_view displayName) {
    const std::string trimmed = text::trimmed(displayName);
    if (trimmed.empty()) return Json::object();
    return Json{{"display_name", trimmed}};
}

Task<void> SupabaseService::refreshUser() {
    if (!isConfigured()) co_return;
    const AppSettings& settings = storage_->settings();
    if (settings.supabaseAccessToken.empty() || settings.supabaseUserId.empty()) co_return;
    SupabaseProfile profile{settings.supabaseUserId, std::nullopt, settings.userDisplayName};
    if (!settings.supabaseUserEmail.empty()) profile.email = settings.supabaseUserEmail;
    const std::string displayName = settings.userDisplayName;
    std::exception_ptr upsertFailure;
    try {
        co_await upsertProfile(std::move(profile));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        upsertFailure = std::current_exception();
    }
    try {
        co_await updateUserMetadata(makeUserMetadata(displayName));
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The metadata follows at the next push.
    }
    if (upsertFailure) std::rethrow_exception(upsertFailure);
}

Task<void> SupabaseService::logout() {
    if (isConfigured()) {
        const QUrl base(QString::fromStdString(configuration_.baseURL));
        const std::string url = base.resolved(QUrl(QStringLiteral("/auth/v1/logout"))).toString().toStdString();
        try {
            http::Request request = makeRequest(http::Method::post, url, Bearer::accessToken);
            const Sent sent = co_await send(std::move(request));
            (void)sent;
        } catch (const CancellationError&) {
            clearSession();
            throw;
        } catch (const std::exception& error) {
            log(kTag, std::string("Logout failed: ") + error.what());
        }
    }
    clearSession();
}

}  // namespace corvanta
