#pragma once

#include "Foundation/Http.h"

#include <chrono>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

struct SearxngResult {
    std::string title;
    std::string url;
    std::optional<std::string> content;

    friend bool operator==(const SearxngResult&, const SearxngResult&) = default;
};

struct SearxngImageResult {
    std::string title;
    std::string pageURL;
    std::string imageURL;
    std::optional<std::string> thumbnailURL;

    friend bool operator==(const SearxngImageResult&, const SearxngImageResult&) = default;
};

// Why a search failed. what() gives a plain textual form (there are no user-facing texts).
class SearxngError : public std::exception {
public:
    enum class Kind {
        httpError,        // status outside 200–299; body as UTF-8 when it is valid UTF-8
        invalidBaseURL,   // no request URL can be formed
        invalidResponse,  // the reply is not an HTTP response
        transport,        // the transfer failed (connection, time-out, cancellation, ...)
        decoding,         // the body is not the reply shape
    };

    static SearxngError httpError(long status, std::optional<std::string> body);
    static SearxngError invalidBaseURL();
    static SearxngError invalidResponse();
    static SearxngError transport(http::Error error);
    static SearxngError decoding(std::string message);

    Kind kind() const { return kind_; }
    long status() const { return status_; }
    const std::optional<std::string>& body() const { return body_; }
    // The transport error kind for `transport`.
    http::ErrorKind transportKind() const { return transportKind_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    SearxngError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

    Kind kind_;
    long status_ = 0;
    std::optional<std::string> body_;
    http::ErrorKind transportKind_ = http::ErrorKind::other;
    std::string description_;
};

// Client of a metasearch endpoint with a small JSON API: GET with "q", "format=json" and, for
// images, "categories=images". Blocking calls; safe to use from several threads at once (the
// instance holds only immutable fields).
class SearxngService {
public:
    // The loopback endpoint used when no usable address is configured.
    static constexpr std::string_view kDefaultEndpoint = "http://127.0.0.1:28712/search";
    // A transfer is abandoned when nothing moved for 12 s, and in any case after 20 s.
    static constexpr std::chrono::milliseconds kIdleTimeout{12'000};
    static constexpr std::chrono::milliseconds kResourceTimeout{20'000};

    // The trimmed address when it is an http or https URL, else the default endpoint.
    explicit SearxngService(const std::optional<std::string>& baseURL = std::nullopt);

    const std::string& baseURL() const { return baseURL_; }

    // Kept results (title and url not blank), at most `limit` (at least one). A blank query
    // sends nothing and gives an empty list. Throws SearxngError.
    std::vector<SearxngResult> search(std::string_view query, int limit, std::stop_token stop = {}) const;
    std::vector<SearxngImageResult> searchImages(std::string_view query, int limit, std::stop_token stop = {}) const;

    // The request URL of a search: the base URL's query items without "q" and "format" (and
    // "categories" for images), compared ignoring case, then the new items. Throws
    // invalidBaseURL.
    std::string requestURL(std::string_view trimmedQuery, bool images) const;

private:
    std::string fetch(std::string_view trimmedQuery, bool images, const std::stop_token& stop) const;

    std::string baseURL_;
};

}  // namespace corvanta
