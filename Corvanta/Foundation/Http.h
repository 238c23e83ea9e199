#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// Blocking HTTP(S) transport shared by every client of an outside service. One call performs one
// request (following redirects when asked) on the calling thread and returns either the response
// or a typed transport error. An HTTP error status (4xx, 5xx) is a response, not an error.
//
// Guarantees: only http and https are ever spoken, also on redirects; TLS peers are always
// verified; header lines containing CR or LF are refused before anything is sent; the response
// body is capped; the transfer is abandoned promptly when the stop token fires, when no byte has
// moved for the idle time-out, or when the total deadline passes. Nothing here logs, so no
// credential carried in headers or URLs can end up in a diagnostic; use redactedURL() when a
// caller wants to name a request in its own log line.
namespace corvanta::http {

enum class Method { get, post, put, patch, del, head };

// The request-line token for a method ("GET", "DELETE", ...).
std::string_view methodName(Method method);

struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

// Headers in the order they were sent or received; names compare without regard to case.
class Headers {
public:
    Headers() = default;
    Headers(std::initializer_list<Header> headers) : entries_(headers) {}

    void add(std::string name, std::string value);
    // The first value of the header, if present.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of the header, in order (e.g. several Set-Cookie lines).
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const;

    const std::vector<Header>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

private:
    std::vector<Header> entries_;
};

struct Request {
    Method method = Method::get;
    std::string url;
    Headers headers;
    // Sent for POST, PUT and PATCH (even when empty), and for DELETE when not empty. The caller sets
    // Content-Type; none is sent otherwise.
    std::string body;
    // Abandon the transfer when no byte has been sent or received for this long (connecting
    // included). Zero disables the check.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // Abandon the transfer when it has not completed this long after it started. Zero means no
    // total limit.
    std::chrono::milliseconds deadline{0};
    // Redirects followed before giving up with tooManyRedirects; zero returns 3xx replies as they
    // are.
    int maxRedirects = 5;
    // The largest response body accepted; a larger one (announced or received) ends the transfer
    // with tooLarge. The response headers are held to the same limit.
    std::size_t maxResponseBytes = 32 * 1024 * 1024;
};

struct Response {
    long status = 0;
    Headers headers;  // of the final response only
    std::string body;
    std::string finalURL;  // after redirects
};

enum class ErrorKind {
    invalidURL,
    unsupportedScheme,
    invalidHeader,
    timedOut,  // idle: nothing moved for the idle time-out
    deadlineExceeded,
    cancelled,
    tooLarge,
    connectionFailed,
    tlsFailed,
    tooManyRedirects,
    other,
};

std::string_view errorKindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::other;
    std::string message;  // never contains the URL, its query or header values
};

// Either a response or a transport error.
class Result {
public:
    Result(Response response) : value_(std::move(response)) {}
    Result(Error error) : value_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<Response>(value_); }
    explicit operator bool() const { return ok(); }

    // Precondition: ok().
    const Response& response() const& { return std::get<Response>(value_); }
    Response&& response() && { return std::get<Response>(std::move(value_)); }
    const Response* operator->() const { return &response(); }
    // Precondition: !ok().
    const Error& error() const { return std::get<Error>(value_); }

private:
    std::variant<Response, Error> value_;
};

// Performs the request. Safe to call from any number of threads at once. Connections are kept
// for reuse by later calls on the same thread.
Result perform(const Request& request, std::stop_token stop = {});

// ---- Building requests ----

// Percent-encodes everything except the unreserved characters A-Z a-z 0-9 - . _ ~ (RFC 3986), so
// the result is safe as a path segment, query name or query value.
std::string percentEncode(std::string_view component);

// Percent-encodes a query name or value the way URL components do: the unreserved characters and
// the query's own punctuation ("!" "$" "'" "(" ")" "*" "," ";" ":" "@" "/" "?") stay as they are,
// so a URL given as a value keeps its ":" and "/"; "&", "=", "+", "#", "%", space and every other
// byte are encoded, so a value cannot split or end the query.
std::string encodeQueryComponent(std::string_view component);

// "name=value&name=value" with names and values encoded by encodeQueryComponent().
std::string encodeQueryComponents(const std::vector<std::pair<std::string, std::string>>& items);

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// "name=value&name=value" with every name and value percent-encoded.
std::string encodeQuery(const QueryItems& items);

// Appends the encoded items to the URL's query (adding '?' or '&'), before any fragment.
std::string withQuery(std::string_view url, const QueryItems& items);

// The URL as it may appear in diagnostics: user information, query and fragment removed.
std::string redactedURL(std::string_view url);

// A multipart/form-data body. Parts keep the order they were added in; names and file names are
// escaped the way browsers do (", CR and LF percent-encoded), so they cannot break the part
// headers. A part content type containing a control character is replaced by
// application/octet-stream.
class MultipartForm {
public:
    MultipartForm& field(std::string name, std::string value);
    MultipartForm& file(std::string name, std::string filename, std::string contentType,
                        std::string data);

    struct Encoded {
        std::string contentType;  // "multipart/form-data; boundary=..."
        std::string body;
    };
    // Encodes the parts with a fresh random boundary that occurs in none of them.
    Encoded encode() const;

private:
    struct Part {
        std::string name;
        std::optional<std::string> filename;
        std::string contentType;
        std::string data;
    };
    std::vector<Part> parts_;
};

}  // namespace corvanta::http
