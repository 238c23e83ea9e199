#include "Learning/CloneService.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

#include "Foundation/DocumentText.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/TextHelpers.h"

namespace corvanta {

namespace {

constexpr int kProfileMaxTokens = 1400;
constexpr float kProfileTemperature = 0.4f;

constexpr std::string_view kCreatePrompt =
    "You are a digital twin prompt designer. Analyze the samples and produce a clone profile that matches "
    "the user's voice.\n"
    "Return JSON only with this schema:\n"
    "{\"system_prompt\": \"...\", \"language_style\": \"...\"}\n"
    "\n"
    "Requirements for system_prompt:\n"
    "- Same language as the samples.\n"
    "- Use first-person voice by default.\n"
    "- Include sections: Role & Identity, Communication Guidelines, Topics & Expertise, Constraints, "
    "Safety & NSFW (only if needed).\n"
    "- Avoid saying you're an AI/assistant/clone or offering generic help.\n"
    "- Keep it specific and grounded in the samples.";

constexpr std::string_view kUpdatePrompt =
    "You are a digital twin prompt designer. Update an existing clone profile using the new samples.\n"
    "Return JSON only with this schema:\n"
    "{\"system_prompt\": \"...\", \"language_style\": \"...\"}\n"
    "\n"
    "Update rules:\n"
    "- Same language as the samples.\n"
    "- Preserve stable identity/tone unless the samples contradict it.\n"
    "- Improve clarity and specificity; avoid generic advice like \"be helpful\".\n"
    "- Use first-person voice by default.\n"
    "- Include sections: Role & Identity, Communication Guidelines, Topics & Expertise, Constraints, "
    "Safety & NSFW (only if needed).\n"
    "- Avoid saying you're an AI/assistant/clone or offering generic help.";

// A server's error text becomes part of what the user sees; it is kept to this many characters.
constexpr std::size_t kMaxServerMessageCharacters = 300;

QUrl strictUrl(std::string_view text) {
    return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
}

bool hasScheme(const QUrl& url) { return url.isValid() && !url.scheme().isEmpty(); }

// "host:port" or "host:port/path": what a URL parser reads as a scheme followed by digits.
bool isHostWithPort(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view host = text.substr(0, colon);
    if (host.find('/') != std::string_view::npos) return false;
    const std::string_view rest = text.substr(colon + 1);
    const std::string_view port = rest.substr(0, rest.find('/'));
    if (port.empty()) return false;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string boundedServerMessage(std::string message) {
    if (!text::hasMoreGraphemesThan(message, kMaxServerMessageCharacters)) return message;
    return text::graphemePrefix(message, kMaxServerMessageCharacters);
}

std::string englishDescription(CloneServiceError::Kind kind, int minimum, const std::string& message) {
    using Kind = CloneServiceError::Kind;
    switch (kind) {
    case Kind::contentTooShort:
        return "Content must be at least " + std::to_string(minimum) + " characters.";
    case Kind::serverError:
        return message.empty() ? "Invalid response from server." : message;
    case Kind::invalidBaseURL:
        return "Set a valid API base URL.";
    case Kind::unsupportedFile:
        return "Unsupported or unreadable file.";
    case Kind::invalidResponse:
        return "Invalid response from server.";
    case Kind::missingLanguageStyle:
    case Kind::missingSystemPrompt:
        return "Persona profile not returned by server.";
    case Kind::scrapeTimeout:
        return "Scrape timed out. Try again or use file/text instead.";
    }
    return "Invalid response from server.";
}

// The first of the keys whose value is a non-blank string, trimmed.
std::optional<std::string> firstText(const Json& object, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (auto value = trimmedNonEmptyString(findMember(object, key))) return value;
    }
    return std::nullopt;
}

}  // namespace

// ---- CloneServiceError ----

CloneServiceError::CloneServiceError(Kind kind, int minimum, std::string message)
    : kind_(kind), minimum_(minimum), message_(std::move(message)),
      description_(englishDescription(kind_, minimum_, message_)) {}

CloneServiceError CloneServiceError::contentTooShort(int minimum) {
    return CloneServiceError(Kind::contentTooShort, minimum);
}

CloneServiceError CloneServiceError::serverError(std::string message) {
    return CloneServiceError(Kind::serverError, 0, std::move(message));
}

std::string CloneServiceError::userMessage() const {
    switch (kind_) {
    case Kind::contentTooShort:
        return uitext::contentMustBeAtLeast100Characters();
    case Kind::serverError:
        return message_.empty() ? uitext::invalidResponseFromServer() : message_;
    case Kind::invalidBaseURL:
        return uitext::setAValidAPIBaseURL();
    case Kind::unsupportedFile:
        return uitext::unsupportedOrUnreadableFile();
    case Kind::invalidResponse:
        return uitext::invalidResponseFromServer();
    case Kind::missingLanguageStyle:
    case Kind::missingSystemPrompt:
        return uitext::personaProfileNotReturned();
    case Kind::scrapeTimeout:
        return uitext::scrapeTimedOut();
    }
    return uitext::invalidResponseFromServer();
}

// ---- CloneService ----

CloneService::CloneService(std::shared_ptr<const PollinationsService> gateway, std::string_view baseURL,
                           Options options)
    : gateway_(std::move(gateway)), firecrawlBaseURL_(text::trimmed(baseURL)), options_(std::move(options)) {
    if (firecrawlBaseURL_.empty()) firecrawlBaseURL_ = options_.builtInEndpoint;
}

CloneProfile CloneService::buildCloneProfile(const std::string& from, bool isText,
                                             const std::optional<CloneProfile>& existing,
                                             std::stop_token stop) const {
    const std::string material = isText ? from : scrapePage(from, stop);
    const std::string cleaned = collapseWhitespace(text::trimmed(material));
    if (options_.minContentLength > 0 &&
        !text::hasMoreGraphemesThan(cleaned, static_cast<std::size_t>(options_.minContentLength) - 1)) {
        throw CloneServiceError::contentTooShort(options_.minContentLength);
    }
    const std::string bounded = text::graphemePrefix(cleaned, static_cast<std::size_t>(options_.maxContentLength));
    return generateCloneProfile(bounded, existing, stop);
}

ChatPrompt CloneService::profilePrompt(const std::string& samples, const std::optional<CloneProfile>& existing) {
    const std::string systemPrompt = existing ? text::trimmed(existing->systemPrompt) : std::string();
    const std::string languageStyle = existing ? text::trimmed(existing->languageStyle) : std::string();
    ChatPrompt prompt;
    prompt.maxTokens = kProfileMaxTokens;
    prompt.temperature = kProfileTemperature;
    if (systemPrompt.empty() && languageStyle.empty()) {
        prompt.systemPrompt = std::string(kCreatePrompt);
        prompt.prompt = "Samples:\n" + samples;
        return prompt;
    }
    std::string user = "Current Clone Profile:";
    if (!systemPrompt.empty()) user += "\n\nSystem Prompt:\n" + systemPrompt;
    if (!languageStyle.empty()) user += "\n\nLanguage Style:\n" + languageStyle;
    user += "\n\nNew Samples:\n" + samples;
    prompt.systemPrompt = std::string(kUpdatePrompt);
    prompt.prompt = std::move(user);
    return prompt;
}

CloneProfile CloneService::generateCloneProfile(const std::string& samples,
                                                const std::optional<CloneProfile>& existing,
                                                std::stop_token stop) const {
    const ChatPrompt prompt = profilePrompt(samples, existing);
    const std::vector<PollinationsModel> models = gateway_->settings()->textModels;
    if (models.empty()) throw CloneServiceError::invalidResponse();
    std::exception_ptr lastError;
    for (const PollinationsModel model : models) {
        try {
            const std::string reply = gateway_->requestText(model, prompt, std::nullopt, true, stop);
            return parseCloneProfile(reply);
        } catch (...) {
            lastError = std::current_exception();
            // A cancelled request ends the walk: the next model would be cancelled too.
            if (stop.stop_requested()) break;
        }
    }
    std::rethrow_exception(lastError);
}

CloneProfile CloneService::parseCloneProfile(std::string_view reply) {
    const std::optional<Json> object = parseJSONCandidates(reply, JsonTextReader(parseJSONDictionaryValue));
    if (!object) throw CloneServiceError::invalidResponse();
    const auto topLevelStyle = [&] { return firstText(*object, {"language_style", "languageStyle"}).value_or(""); };
    if (const Json* persona = getObject(*object, "persona")) {
        if (auto systemPrompt = firstText(*persona, {"systemPrompt", "system_prompt"})) {
            if (const Json* styles = getObject(*persona, "styles")) {
                if (auto language = firstText(*styles, {"language"})) {
                    return CloneProfile{std::move(*systemPrompt), std::move(*language)};
                }
            }
            return CloneProfile{std::move(*systemPrompt), topLevelStyle()};
        }
    }
    auto systemPrompt = firstText(*object, {"system_prompt", "systemPrompt"});
    if (!systemPrompt) throw CloneServiceError::missingSystemPrompt();
    return CloneProfile{std::move(*systemPrompt), topLevelStyle()};
}

// ---- Page scrape client ----

std::string CloneService::scrapePage(const std::string& url, std::stop_token stop) const {
    const std::string link = text::trimmed(url);
    if (link.empty()) throw CloneServiceError::invalidResponse();
    struct Attempt {
        bool onlyMainContent;
        bool includeHtml;
        int waitFor;
        std::chrono::milliseconds timeout;
    };
    const Attempt attempts[] = {
        {false, true, 2000, options_.firstAttemptTimeout},
        {true, false, 0, options_.secondAttemptTimeout},
    };
    std::exception_ptr lastError;
    for (const Attempt& attempt : attempts) {
        try {
            const std::string body =
                postScrapeRequest(link, attempt.onlyMainContent, attempt.includeHtml, attempt.waitFor,
                                  attempt.timeout, stop);
            std::string text = collapseWhitespace(parseScrapeResponse(body));
            if (!text.empty()) return text;
            throw CloneServiceError::invalidResponse();
        } catch (...) {
            lastError = std::current_exception();
            if (stop.stop_requested()) break;
        }
    }
    try {
        std::rethrow_exception(lastError);
    } catch (const std::exception& error) {
        if (isTimeout(error)) throw CloneServiceError::scrapeTimeout();
        throw;
    }
}

std::string CloneService::postScrapeRequest(const std::string& url, bool onlyMainContent, bool includeHtml,
                                            int waitFor, std::chrono::milliseconds timeout,
                                            std::stop_token stop) const {
    const std::string base = resolvedBaseURL();
    const QUrl parsed = strictUrl(base);
    const QString scheme = parsed.scheme().toLower();
    if (!hasScheme(parsed) || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        parsed.host().isEmpty()) {
        throw CloneServiceError::invalidBaseURL();
    }
    const std::optional<std::string> endpoint = endpointURL(base, kScrapePath);
    if (!endpoint) throw CloneServiceError::invalidBaseURL();

    const Json body = {
        {"url", url},
        {"pageOptions", {{"onlyMainContent", onlyMainContent}, {"includeHtml", includeHtml}, {"waitFor", waitFor}}},
    };
    http::Request request;
    request.method = http::Method::post;
    request.url = *endpoint;
    request.headers.add("Content-Type", "application/json");
    request.headers.add("Accept", "application/json");
    request.body = dumpCompact(body);
    request.idleTimeout = timeout;
    request.deadline = options_.attemptDeadline;
    request.maxResponseBytes = options_.maxReplyBytes;

    http::Result result = http::perform(request, std::move(stop));
    if (!result) throw ScrapeTransportError(result.error().kind, result.error().message);
    http::Response response = std::move(result).response();
    if (response.status >= 200 && response.status <= 299) return std::move(response.body);
    if (!text::isValidUtf8(response.body)) {
        throw CloneServiceError::serverError("HTTP " + std::to_string(response.status));
    }
    throw CloneServiceError::serverError(boundedServerMessage(std::move(response.body)));
}

std::string CloneService::resolvedBaseURL() const {
    std::string base = text::trimmed(firecrawlBaseURL_);
    if (base.empty()) base = options_.builtInEndpoint;
    if (!isHostWithPort(base) && hasScheme(strictUrl(base))) return base;
    std::string withScheme = "http://" + base;
    if (hasScheme(strictUrl(withScheme))) return withScheme;
    return options_.builtInEndpoint;
}

std::optional<std::string> CloneService::endpointURL(std::string_view base, std::string_view path) {
    QUrl url = strictUrl(base);
    if (!url.isValid()) return std::nullopt;
    std::string suffix(path);
    if (suffix.empty() || suffix.front() != '/') suffix.insert(suffix.begin(), '/');
    QString basePath = url.path(QUrl::FullyEncoded);
    if (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    url.setPath(basePath + QString::fromStdString(suffix), QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string CloneService::parseScrapeResponse(std::string_view body) {
    Expected<Json> parsed = parseJson(body);
    if (!parsed) throw std::runtime_error("The scrape reply is not JSON: " + parsed.error().message);
    const Json& object = *parsed;
    if (!object.is_object()) throw CloneServiceError::invalidResponse();
    if (getBool(object, "success") == false) {
        throw CloneServiceError::serverError(boundedServerMessage(firstText(object, {"error", "message"}).value_or("")));
    }
    const Json* page = &object;
    if (const Json* data = getObject(object, "data")) {
        page = data;
    } else if (const Json* list = getArray(object, "data"); list != nullptr && !list->empty() &&
                                                          std::all_of(list->begin(), list->end(), [](const Json& item) {
                                                              return item.is_object();
                                                          })) {
        page = &list->front();
    }
    std::optional<std::string> content = extractContent(*page);
    if (!content) throw CloneServiceError::invalidResponse();
    return std::move(*content);
}

std::optional<std::string> CloneService::extractContent(const Json& page) {
    std::vector<std::string> pieces;
    if (const Json* metadata = getObject(page, "metadata")) {
        if (auto title = trimmedNonEmptyString(findMember(*metadata, "title"))) pieces.push_back(std::move(*title));
        if (auto description = trimmedNonEmptyString(findMember(*metadata, "description"))) {
            pieces.push_back(std::move(*description));
        }
    }
    if (auto body = firstText(page, {"markdown", "content", "text"})) {
        pieces.push_back(std::move(*body));
    } else if (auto html = trimmedNonEmptyString(findMember(page, "html"))) {
        pieces.push_back(plainText(*html));
    }
    std::string joined;
    for (const std::string& piece : pieces) {
        if (!joined.empty()) joined += '\n';
        joined += piece;
    }
    joined = text::trimmed(joined);
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::string CloneService::plainText(std::string_view html) {
    try {
        return htmlPlainText(html);
    } catch (const std::exception&) {
        return std::string(html);
    }
}

bool CloneService::isTimeout(const std::exception& error) {
    const auto* transport = dynamic_cast<const ScrapeTransportError*>(&error);
    return transport != nullptr &&
           (transport->kind() == http::ErrorKind::timedOut || transport->kind() == http::ErrorKind::deadlineExceeded);
}

}  // namespace corvanta
