#include "Foundation/Http.h"
#include "Foundation/CurlLibrary.h"
#include "Foundation/Identifiers.h"

#include <algorithm>
#include <array>
#include <memory>

namespace corvanta::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the transfer loop sleeps at most between checks of the stop token and the limits. A
// stop request also wakes it at once.
constexpr milliseconds kMaxPollInterval{100};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// ---- curl handles ----

// libcurl once loaded: only reached through a handle or URL made by it, so it is there.
const CurlApi& curl() { return *curlApi(); }

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl().urlCleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// One easy handle driven through one multi handle per thread. The multi handle owns the
// connection cache, so consecutive requests from a thread reuse open connections.
struct ThreadHandles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;

    ThreadHandles() {
        if (curlApi() == nullptr) return;  // a failure shows up as a null handle
        multi = curl().multiInit();
        easy = curl().easyInit();
    }
    ~ThreadHandles() {
        if (easy) curl().easyCleanup(easy);
        if (multi) curl().multiCleanup(multi);
    }
    ThreadHandles(const ThreadHandles&) = delete;
    ThreadHandles& operator=(const ThreadHandles&) = delete;
};

ThreadHandles& threadHandles() {
    thread_local ThreadHandles handles;
    return handles;
}

// ---- URLs ----

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl().urlGet(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string result(value);
    curl().free(value);
    return result;
}

CurlUrl parseURL(std::string_view text) {
    // Control characters and spaces never belong in a URL; an embedded NUL would also cut the
    // text short when handed to curl.
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
        })) {
        return nullptr;
    }
    if (curlApi() == nullptr) return nullptr;
    CurlUrl url(curl().url());
    if (!url || curl().urlSet(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

bool isWebScheme(std::string_view scheme) {
    return equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https");
}

std::optional<Error> checkURL(std::string_view text, std::string_view what) {
    const CurlUrl url = parseURL(text);
    if (!url) return Error{ErrorKind::invalidURL, std::string(what) + " is not a valid URL"};
    const auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    if (!scheme || !isWebScheme(*scheme)) {
        return Error{ErrorKind::unsupportedScheme,
                     std::string(what) + " uses a scheme other than http or https"};
    }
    if (!urlPart(url.get(), CURLUPART_HOST)) {
        return Error{ErrorKind::invalidURL, std::string(what) + " has no host"};
    }
    return std::nullopt;
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;

    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(std::string_view text) {
    const CurlUrl url = parseURL(text);
    if (!url) return std::nullopt;
    auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    auto host = urlPart(url.get(), CURLUPART_HOST);
    auto port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    std::transform(host->begin(), host->end(), host->begin(), asciiLower);
    return Origin{std::move(*scheme), std::move(*host), std::move(*port)};
}

// ---- headers ----

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::optional<Error> checkHeaders(const Headers& headers) {
    for (const Header& header : headers.entries()) {
        if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), isTokenChar)) {
            return Error{ErrorKind::invalidHeader,
                         "a header name is empty or contains a character not allowed in a name"};
        }
        if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return Error{ErrorKind::invalidHeader,
                         "the value of header " + header.name + " contains CR, LF or NUL"};
        }
    }
    return std::nullopt;
}

// Request headers that describe the content rather than the caller; only these follow a redirect
// to another origin, so no credential (Authorization, Cookie, API-key headers) leaves the origin
// it was meant for.
bool survivesCrossOriginRedirect(std::string_view name) {
    constexpr std::array<std::string_view, 5> kept = {"Accept", "Accept-Language", "Content-Language",
                                                      "Content-Type", "User-Agent"};
    return std::any_of(kept.begin(), kept.end(),
                       [&](std::string_view keptName) { return equalsIgnoringCase(name, keptName); });
}

Headers filtered(const Headers& headers, bool (*keep)(std::string_view name)) {
    Headers result;
    for (const Header& header : headers.entries()) {
        if (keep(header.name)) result.add(header.name, header.value);
    }
    return result;
}

bool isNotContentHeader(std::string_view name) {
    return name.size() < 8 || !equalsIgnoringCase(name.substr(0, 8), "Content-");
}

// ---- one transfer ----

// What one HTTP exchange (one hop of a redirect chain) receives.
struct Exchange {
    std::size_t maxBytes = 0;
    std::size_t headerBytes = 0;
    bool tooLarge = false;
    std::vector<Header> headers;
    std::string body;
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (length > exchange.maxBytes - exchange.body.size()) {
        exchange.tooLarge = true;
        return 0;  // makes curl end the transfer with a write error
    }
    exchange.body.append(data, length);
    return length;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.headerBytes += length;
    if (exchange.headerBytes > exchange.maxBytes) {
        exchange.tooLarge = true;
        return 0;
    }
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new status line (after an interim 1xx response): only the last response's headers
        // count.
        exchange.headers.clear();
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // Obsolete line folding continues the previous header's value.
        if (!exchange.headers.empty()) {
            exchange.headers.back().value += ' ';
            exchange.headers.back().value += trimmed(line);
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        exchange.headers.push_back(Header{std::string(line.substr(0, colon)),
                                          std::string(trimmed(line.substr(colon + 1)))});
    }
    return length;
}

curl_off_t bytesMoved(CURL* easy) {
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    long headerSize = 0;
    long requestSize = 0;
    curl().easyGetinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl().easyGetinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    curl().easyGetinfo(easy, CURLINFO_HEADER_SIZE, &headerSize);
    curl().easyGetinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
    return uploaded + downloaded + headerSize + requestSize;
}

bool isTLSFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

ErrorKind kindOf(CURLcode code) {
    if (isTLSFailure(code)) return ErrorKind::tlsFailed;
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return ErrorKind::invalidURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ErrorKind::unsupportedScheme;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return ErrorKind::connectionFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorKind::timedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return ErrorKind::tooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
        return ErrorKind::tooManyRedirects;
    default:
        return ErrorKind::other;
    }
}

struct Limits {
    Clock::time_point deadline = Clock::time_point::max();
    milliseconds idle{0};
    std::stop_token stop;
};

// Drives the configured easy handle to completion, checking the stop token and the limits
// between rounds. Returns the curl result, or the error that made it give up.
std::variant<CURLcode, Error> drive(ThreadHandles& handles, const Limits& limits) {
    if (curl().multiAddHandle(handles.multi, handles.easy) != CURLM_OK) {
        return Error{ErrorKind::other, "could not start the transfer"};
    }
    std::variant<CURLcode, Error> outcome = CURLE_OK;
    {
        std::stop_callback wake(limits.stop, [multi = handles.multi] { curl().multiWakeup(multi); });
        curl_off_t lastMoved = -1;
        Clock::time_point lastActivity = Clock::now();
        for (;;) {
            int running = 0;
            if (const CURLMcode code = curl().multiPerform(handles.multi, &running); code != CURLM_OK) {
                outcome = Error{ErrorKind::other, curl().multiStrerror(code)};
                break;
            }
            if (running == 0) {
                int pending = 0;
                while (CURLMsg* message = curl().multiInfoRead(handles.multi, &pending)) {
                    if (message->msg == CURLMSG_DONE) outcome = message->data.result;
                }
                break;
            }
            const Clock::time_point now = Clock::now();
            if (limits.stop.stop_requested()) {
                outcome = Error{ErrorKind::cancelled, "the request was cancelled"};
                break;
            }
            if (const curl_off_t moved = bytesMoved(handles.easy); moved != lastMoved) {
                lastMoved = moved;
                lastActivity = now;
            }
            if (now >= limits.deadline) {
                outcome = Error{ErrorKind::deadlineExceeded, "the request did not complete in time"};
                break;
            }
            Clock::time_point wakeAt = std::min(limits.deadline, now + kMaxPollInterval);
            if (limits.idle.count() > 0) {
                const Clock::time_point idleEnd = lastActivity + limits.idle;
                if (now >= idleEnd) {
                    outcome = Error{ErrorKind::timedOut, "no data was exchanged for too long"};
                    break;
                }
                wakeAt = std::min(wakeAt, idleEnd);
            }
            const auto wait = std::chrono::ceil<milliseconds>(wakeAt - now);
            curl().multiPoll(handles.multi, nullptr, 0, static_cast<int>(std::max<long>(wait.count(), 1)),
                            nullptr);
        }
    }
    curl().multiRemoveHandle(handles.multi, handles.easy);
    return outcome;
}

// ---- one hop ----

struct Hop {
    Method method;
    std::string url;
    Headers headers;
    std::string body;
};

bool sendsBody(const Hop& hop) {
    switch (hop.method) {
    case Method::post:
    case Method::put:
    case Method::patch:
        return true;
    case Method::del:
        return !hop.body.empty();
    case Method::get:
    case Method::head:
        return false;
    }
    return false;
}

Slist headerList(const Hop& hop) {
    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        if (curl_slist* grown = curl().slistAppend(list, line.c_str())) list = grown;
    };
    for (const Header& header : hop.headers.entries()) {
        // "Name;" is curl's way of sending a header with an empty value.
        append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // No "Expect: 100-continue" round trip before large bodies, and no invented form content type.
    if (!hop.headers.contains("Expect")) append("Expect:");
    if (sendsBody(hop) && !hop.headers.contains("Content-Type")) append("Content-Type:");
    return Slist(list);
}

void configure(CURL* easy, const Hop& hop, curl_slist* headers, Exchange& exchange, char* errorBuffer) {
    curl().easyReset(easy);
    curl().easySetopt(easy, CURLOPT_URL, hop.url.c_str());
    curl().easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by perform()
    curl().easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (hop.method != Method::head) {
        // Refuses a body whose announced length is already over the cap (a HEAD reply announces
        // the length of a body it does not send).
        curl().easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(exchange.maxBytes));
    }
    curl().easySetopt(easy, CURLOPT_HTTPHEADER, headers);
    curl().easySetopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl().easySetopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl().easySetopt(easy, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl().easySetopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl().easySetopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);

    if (sendsBody(hop)) {
        curl().easySetopt(easy, CURLOPT_POST, 1L);
        curl().easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
        curl().easySetopt(easy, CURLOPT_POSTFIELDS, hop.body.data());
    } else if (hop.method == Method::head) {
        curl().easySetopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl().easySetopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (hop.method != Method::get && hop.method != Method::post && hop.method != Method::head) {
        curl().easySetopt(easy, CURLOPT_CUSTOMREQUEST, std::string(methodName(hop.method)).c_str());
    }
}

Error transferError(CURLcode code, const Exchange& exchange, const char* errorBuffer) {
    if (exchange.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return Error{ErrorKind::tooLarge, "the response is larger than the allowed size"};
    }
    std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl().easyStrerror(code);
    return Error{kindOf(code), std::move(message)};
}

std::variant<Response, Error> exchangeOnce(ThreadHandles& handles, const Hop& hop,
                                           const Request& request, const Limits& limits) {
    Exchange exchange;
    exchange.maxBytes = request.maxResponseBytes;
    const Slist headers = headerList(hop);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    configure(handles.easy, hop, headers.get(), exchange, errorBuffer);

    auto outcome = drive(handles, limits);
    curl().easySetopt(handles.easy, CURLOPT_ERRORBUFFER, nullptr);
    if (auto* error = std::get_if<Error>(&outcome)) return std::move(*error);
    if (const CURLcode code = std::get<CURLcode>(outcome); code != CURLE_OK) {
        return transferError(code, exchange, errorBuffer);
    }
    Response response;
    curl().easyGetinfo(handles.easy, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    curl().easyGetinfo(handles.easy, CURLINFO_EFFECTIVE_URL, &effective);
    response.finalURL = effective ? effective : hop.url;
    for (Header& header : exchange.headers) {
        response.headers.add(std::move(header.name), std::move(header.value));
    }
    response.body = std::move(exchange.body);
    return response;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the response redirects to (resolved against the request URL), if anywhere.
std::optional<std::string> redirectTarget(CURL* easy) {
    char* location = nullptr;
    curl().easyGetinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) return std::nullopt;
    return std::string(location);
}

// The request for the next hop, following what browsers and curl do: 303 turns everything but
// HEAD into GET, 301 and 302 turn POST into GET, 307 and 308 repeat the request as it was.
Hop nextHop(const Hop& hop, long status, std::string target) {
    Hop next{hop.method, std::move(target), hop.headers, hop.body};
    const bool toGet = (status == 303 && hop.method != Method::head) ||
                       ((status == 301 || status == 302) && hop.method == Method::post);
    if (toGet) {
        next.method = Method::get;
        next.body.clear();
        next.headers = filtered(next.headers, isNotContentHeader);
    }
    if (originOf(hop.url) != originOf(next.url)) {
        next.headers = filtered(next.headers, survivesCrossOriginRedirect);
    }
    return next;
}

}  // namespace

// ---- Headers ----

void Headers::add(std::string name, std::string value) {
    entries_.push_back(Header{std::move(name), std::move(value)});
}

std::optional<std::string> Headers::value(std::string_view name) const {
    for (const Header& header : entries_) {
        if (equalsIgnoringCase(header.name, name)) return header.value;
    }
    return std::nullopt;
}

std::vector<std::string> Headers::values(std::string_view name) const {
    std::vector<std::string> result;
    for (const Header& header : entries_) {
        if (equalsIgnoringCase(header.name, name)) result.push_back(header.value);
    }
    return result;
}

bool Headers::contains(std::string_view name) const { return value(name).has_value(); }

// ---- names ----

std::string_view methodName(Method method) {
    switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::del: return "DELETE";
    case Method::head: return "HEAD";
    }
    return "GET";
}

std::string_view errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::invalidURL: return "invalidURL";
    case ErrorKind::unsupportedScheme: return "unsupportedScheme";
    case ErrorKind::invalidHeader: return "invalidHeader";
    case ErrorKind::timedOut: return "timedOut";
    case ErrorKind::deadlineExceeded: return "deadlineExceeded";
    case ErrorKind::cancelled: return "cancelled";
    case ErrorKind::tooLarge: return "tooLarge";
    case ErrorKind::connectionFailed: return "connectionFailed";
    case ErrorKind::tlsFailed: return "tlsFailed";
    case ErrorKind::tooManyRedirects: return "tooManyRedirects";
    case ErrorKind::other: return "other";
    }
    return "other";
}

// ---- perform ----

Result perform(const Request& request, std::stop_token stop) {
    if (auto error = checkURL(request.url, "the request URL")) return *error;
    if (auto error = checkHeaders(request.headers)) return *error;
    if (stop.stop_requested()) return Error{ErrorKind::cancelled, "the request was cancelled"};

    ThreadHandles& handles = threadHandles();
    if (!handles.multi || !handles.easy) return Error{ErrorKind::other, "libcurl is not available"};

    Limits limits;
    limits.idle = request.idleTimeout;
    limits.stop = std::move(stop);
    if (request.deadline.count() > 0) limits.deadline = Clock::now() + request.deadline;

    Hop hop{request.method, request.url, request.headers, request.body};
    for (int redirects = 0;; ++redirects) {
        auto outcome = exchangeOnce(handles, hop, request, limits);
        if (auto* error = std::get_if<Error>(&outcome)) return std::move(*error);
        auto& response = std::get<Response>(outcome);
        if (request.maxRedirects <= 0 || !isRedirect(response.status)) return std::move(response);
        auto target = redirectTarget(handles.easy);
        if (!target) return std::move(response);  // a 3xx without Location is an answer of its own
        if (redirects >= request.maxRedirects) {
            return Error{ErrorKind::tooManyRedirects,
                         "more than " + std::to_string(request.maxRedirects) + " redirects"};
        }
        if (auto error = checkURL(*target, "a redirect target")) return *error;
        hop = nextHop(hop, response.status, std::move(*target));
    }
}

// ---- building requests ----

namespace {

// Percent-encodes every byte but ASCII letters, digits and the characters of `kept`.
std::string percentEncodeExcept(std::string_view component, std::string_view kept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(component.size());
    for (const char c : component) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           kept.find(c) != std::string_view::npos;
        if (plain) {
            result += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += hex[byte >> 4];
            result += hex[byte & 0x0f];
        }
    }
    return result;
}

}  // namespace

std::string percentEncode(std::string_view component) { return percentEncodeExcept(component, "-._~"); }

std::string encodeQueryComponent(std::string_view component) {
    return percentEncodeExcept(component, "-._~!$'()*,;:@/?");
}

namespace {

// "name=value&..." with every name and value passed through `encode`.
std::string joinQuery(const QueryItems& items, std::string (*encode)(std::string_view)) {
    std::string result;
    for (const auto& [name, value] : items) {
        if (!result.empty()) result += '&';
        result += encode(name);
        result += '=';
        result += encode(value);
    }
    return result;
}

}  // namespace

std::string encodeQueryComponents(const std::vector<std::pair<std::string, std::string>>& items) {
    return joinQuery(items, encodeQueryComponent);
}

std::string encodeQuery(const QueryItems& items) { return joinQuery(items, percentEncode); }

std::string withQuery(std::string_view url, const QueryItems& items) {
    if (items.empty()) return std::string(url);
    const size_t hash = url.find('#');
    const std::string_view base = url.substr(0, hash);
    const std::string_view fragment = hash == std::string_view::npos ? "" : url.substr(hash);
    std::string result(base);
    if (base.find('?') == std::string_view::npos) {
        result += '?';
    } else if (!base.ends_with('?') && !base.ends_with('&')) {
        result += '&';
    }
    result += encodeQuery(items);
    result += fragment;
    return result;
}

std::string redactedURL(std::string_view text) {
    const CurlUrl url = parseURL(text);
    if (!url) return "<invalid URL>";
    const auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const auto host = urlPart(url.get(), CURLUPART_HOST);
    if (!scheme || !host) return "<invalid URL>";
    std::string result = *scheme + "://" + *host;
    if (const auto port = urlPart(url.get(), CURLUPART_PORT)) result += ":" + *port;
    result += urlPart(url.get(), CURLUPART_PATH).value_or("/");
    return result;
}

// ---- multipart ----

namespace {

// Escapes a name or file name for a Content-Disposition parameter as browsers do.
std::string dispositionParameter(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '"': result += "%22"; break;
        case '\r': result += "%0D"; break;
        case '\n': result += "%0A"; break;
        default: result += c;
        }
    }
    return result;
}

std::string partContentType(std::string contentType) {
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    const bool usable =
        !contentType.empty() && std::none_of(contentType.begin(), contentType.end(), isControl);
    return usable ? std::move(contentType) : "application/octet-stream";
}

std::string randomBoundary() {
    static constexpr char hex[] = "0123456789abcdef";
    std::string boundary = "----CorvantaFormBoundary";
    for (const unsigned char byte : secureRandomBytes(16)) {
        boundary += hex[byte >> 4];
        boundary += hex[byte & 0x0f];
    }
    return boundary;
}

}  // namespace

MultipartForm& MultipartForm::field(std::string name, std::string value) {
    parts_.push_back(Part{std::move(name), std::nullopt, {}, std::move(value)});
    return *this;
}

MultipartForm& MultipartForm::file(std::string name, std::string filename, std::string contentType,
                                   std::string data) {
    parts_.push_back(Part{std::move(name), std::move(filename), partContentType(std::move(contentType)),
                          std::move(data)});
    return *this;
}

MultipartForm::Encoded MultipartForm::encode() const {
    std::string boundary;
    do {
        boundary = randomBoundary();
    } while (std::any_of(parts_.begin(), parts_.end(), [&](const Part& part) {
        return part.data.find(boundary) != std::string::npos;
    }));

    std::string body;
    for (const Part& part : parts_) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + dispositionParameter(part.name) + "\"";
        if (part.filename) body += "; filename=\"" + dispositionParameter(*part.filename) + "\"";
        body += "\r\n";
        if (part.filename) body += "Content-Type: " + part.contentType + "\r\n";
        body += "\r\n";
        body += part.data;
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return Encoded{"multipart/form-data; boundary=" + boundary, std::move(body)};
}

}  // namespace corvanta::http
