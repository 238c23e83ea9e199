#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "Foundation/Http.h"
#include "Foundation/Json.h"
#include "Providers/PollinationsService.h"

namespace corvanta {

// A persona profile: the first-person system prompt (never empty in a result) and a short
// description of the language style (may be empty).
struct CloneProfile {
    std::string systemPrompt;
    std::string languageStyle;

    friend bool operator==(const CloneProfile&, const CloneProfile&) = default;
};

// The failures the persona service raises itself. Other failures (transport errors other than
// time-outs, JSON syntax errors, gateway errors) reach the caller as they were thrown.
class CloneServiceError : public std::exception {
public:
    enum class Kind {
        contentTooShort,       // minimum()
        serverError,           // message()
        invalidBaseURL,
        unsupportedFile,       // raised by readers of persona source files
        invalidResponse,
        missingLanguageStyle,  // not raised by the service
        missingSystemPrompt,
        scrapeTimeout,
    };

    static CloneServiceError contentTooShort(int minimum);
    static CloneServiceError serverError(std::string message);
    static CloneServiceError invalidBaseURL() { return CloneServiceError(Kind::invalidBaseURL); }
    static CloneServiceError unsupportedFile() { return CloneServiceError(Kind::unsupportedFile); }
    static CloneServiceError invalidResponse() { return CloneServiceError(Kind::invalidResponse); }
    static CloneServiceError missingLanguageStyle() { return CloneServiceError(Kind::missingLanguageStyle); }
    static CloneServiceError missingSystemPrompt() { return CloneServiceError(Kind::missingSystemPrompt); }
    static CloneServiceError scrapeTimeout() { return CloneServiceError(Kind::scrapeTimeout); }

    Kind kind() const { return kind_; }
    // The least length of contentTooShort; 0 for the other cases.
    int minimum() const { return minimum_; }
    // The server's text of serverError (possibly empty); empty for the other cases.
    const std::string& message() const { return message_; }
    // The text shown to the user, in the current interface language: serverError shows its
    // message when there is one.
    std::string userMessage() const;
    // The English form of userMessage(), for diagnostics.
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CloneServiceError& a, const CloneServiceError& b) {
        return a.kind_ == b.kind_ && a.minimum_ == b.minimum_ && a.message_ == b.message_;
    }

private:
    explicit CloneServiceError(Kind kind, int minimum = 0, std::string message = {});

    Kind kind_;
    int minimum_ = 0;
    std::string message_;
    std::string description_;
};

// A scrape request that failed below HTTP: no connection, a time-out, a reply too large, a
// cancelled transfer.
class ScrapeTransportError : public std::runtime_error {
public:
    ScrapeTransportError(http::ErrorKind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    http::ErrorKind kind() const { return kind_; }

private:
    http::ErrorKind kind_;
};

// Turns outside material into a persona profile: a link is fetched through a page-scrape server
// that speaks the version-0 scrape API ("POST <base>/v0/scrape"), a text is used as it is; a
// language model then writes the profile, or refines an existing one.
//
// Every operation blocks and runs on the caller's (worker) thread; the stop token ends a scrape
// transfer or a model request at once. The service keeps no state between calls, so any number of
// calls may run at the same time.
class CloneService {
public:
    // The scrape server used when the setting is blank or unusable: a self-hosted server on this
    // machine, so links go to no third party unless the user names a server.
    static constexpr std::string_view kBuiltInScrapeEndpoint = "http://127.0.0.1:3002";
    static constexpr std::string_view kScrapePath = "/v0/scrape";

    struct Options {
        std::string builtInEndpoint = std::string(kBuiltInScrapeEndpoint);
        // The idle time-outs of the two scrape attempts and the limit of each whole attempt.
        std::chrono::milliseconds firstAttemptTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds secondAttemptTimeout{std::chrono::seconds(45)};
        std::chrono::milliseconds attemptDeadline{std::chrono::seconds(90)};
        std::size_t maxReplyBytes = 4 * 1024 * 1024;
        int minContentLength = 100;
        int maxContentLength = 8000;
    };

    // `baseURL` is the user's scrape server setting as stored; it is trimmed here, and read only
    // now (a later change of the setting applies at the next start).
    CloneService(std::shared_ptr<const PollinationsService> gateway, std::string_view baseURL, Options options);
    CloneService(std::shared_ptr<const PollinationsService> gateway, std::string_view baseURL)
        : CloneService(std::move(gateway), baseURL, Options()) {}

    // ---- Profiles ----

    // The persona profile of the material: the page behind the link when `isText` is false, the
    // text itself otherwise. With an existing profile (either text non-blank) the model refines it.
    // Throws contentTooShort for less than the minimum length of whitespace-collapsed material,
    // the scrape client's errors in link mode, and the last model's error when no model gives a
    // usable profile.
    CloneProfile buildCloneProfile(const std::string& from, bool isText,
                                   const std::optional<CloneProfile>& existing, std::stop_token stop = {}) const;

    // Asks the gateway's text models in turn for a profile of the (cleaned, bounded) samples; the
    // first reply that parses wins.
    CloneProfile generateCloneProfile(const std::string& samples, const std::optional<CloneProfile>& existing,
                                      std::stop_token stop = {}) const;

    // The profile in a model reply; throws invalidResponse (no JSON object) or missingSystemPrompt.
    static CloneProfile parseCloneProfile(std::string_view reply);

    // The system and user prompts of a profile request.
    static ChatPrompt profilePrompt(const std::string& samples, const std::optional<CloneProfile>& existing);

    // ---- Page scrape client ----

    // The readable text of the page (title, description, main text), whitespace collapsed. Two
    // attempts; a time-out of the second gives scrapeTimeout, any other failure of the second
    // is thrown as it is.
    std::string scrapePage(const std::string& url, std::stop_token stop = {}) const;

    // One scrape request; the body of a 2xx reply.
    std::string postScrapeRequest(const std::string& url, bool onlyMainContent, bool includeHtml, int waitFor,
                                  std::chrono::milliseconds timeout, std::stop_token stop = {}) const;

    // The base URL in use: the setting when it is a URL, with "http://" in front when it has no
    // scheme (or is a host with a port), else the built-in endpoint.
    std::string resolvedBaseURL() const;

    // The base URL with the path appended after the base's own path; nothing when the base does
    // not parse.
    static std::optional<std::string> endpointURL(std::string_view base, std::string_view path);

    // Response body to page text; throws serverError for "success": false and invalidResponse when
    // no text is found.
    static std::string parseScrapeResponse(std::string_view body);
    // The title, description and main text of a page object; nothing when all are blank.
    static std::optional<std::string> extractContent(const Json& page);
    // The visible text of HTML; the HTML unchanged when it does not parse.
    static std::string plainText(std::string_view html);
    // Whether a failure is a transfer time-out.
    static bool isTimeout(const std::exception& error);

    const std::string& firecrawlBaseURL() const { return firecrawlBaseURL_; }
    const Options& options() const { return options_; }

private:
    std::shared_ptr<const PollinationsService> gateway_;
    std::string firecrawlBaseURL_;
    Options options_;
};

}  // namespace corvanta
