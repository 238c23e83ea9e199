#include "AI/SearxngService.h"

#include "Foundation/Json.h"
#include "Foundation/Text.h"

#include <QUrl>

#include <algorithm>

namespace corvanta {

namespace {

bool isUsableEndpoint(const std::string& text) {
    if (text.empty()) return false;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

std::string percentDecoded(std::string_view text) {
    return QUrl::fromPercentEncoding(QByteArray(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

// The raw query items of the URL whose decoded name, lower-cased, is not one of `dropped`.
std::vector<std::string> keptQueryItems(std::string_view query, const std::vector<std::string_view>& dropped) {
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        if (!item.empty()) {
            const std::string name = text::lowercased(percentDecoded(item.substr(0, item.find('='))));
            if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) kept.emplace_back(item);
        }
        start = end + 1;
    }
    return kept;
}

std::optional<std::string> optionalStringItem(const Json& item, const char* key) {
    const Json* member = findMember(item, key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    if (!member->is_string()) throw SearxngError::decoding(std::string("\"") + key + "\" is not a string");
    return member->get<std::string>();
}

const Json& resultsOf(const Json& reply) {
    const Json* results = getArray(reply, "results");
    if (results == nullptr) throw SearxngError::decoding("the reply has no \"results\" array");
    return *results;
}

std::optional<std::string> trimmedNonBlank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = text::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::size_t resultLimit(int limit) { return static_cast<std::size_t>(std::max(limit, 1)); }

const Json& requireItemObject(const Json& item) {
    if (!item.is_object()) throw SearxngError::decoding("a result is not an object");
    return item;
}

}  // namespace

SearxngError SearxngError::httpError(long status, std::optional<std::string> body) {
    SearxngError error(Kind::httpError, "httpError(status: " + std::to_string(status) +
                                            ", body: " + (body ? "\"" + *body + "\"" : std::string("nil")) + ")");
    error.status_ = status;
    error.body_ = std::move(body);
    return error;
}

SearxngError SearxngError::invalidBaseURL() { return {Kind::invalidBaseURL, "invalidBaseURL"}; }
SearxngError SearxngError::invalidResponse() { return {Kind::invalidResponse, "invalidResponse"}; }

SearxngError SearxngError::transport(http::Error cause) {
    SearxngError error(Kind::transport, std::string(http::errorKindName(cause.kind)) + ": " + cause.message);
    error.transportKind_ = cause.kind;
    return error;
}

SearxngError SearxngError::decoding(std::string message) { return {Kind::decoding, "decoding error: " + message}; }

SearxngService::SearxngService(const std::optional<std::string>& baseURL) {
    const std::string trimmed = baseURL ? text::trimmed(*baseURL) : std::string();
    baseURL_ = isUsableEndpoint(trimmed) ? trimmed : std::string(kDefaultEndpoint);
}

std::string SearxngService::requestURL(std::string_view trimmedQuery, bool images) const {
    std::string_view base = baseURL_;
    const auto hash = base.find('#');
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : base.substr(hash);
    base = base.substr(0, hash);
    const auto question = base.find('?');
    const std::string_view query = question == std::string_view::npos ? std::string_view() : base.substr(question + 1);
    const std::string_view path = base.substr(0, question);
    if (path.empty()) throw SearxngError::invalidBaseURL();

    std::vector<std::string_view> dropped{"q", "format"};
    http::QueryItems added{{"q", std::string(trimmedQuery)}, {"format", "json"}};
    if (images) {
        dropped.push_back("categories");
        added.emplace_back("categories", "images");
    }
    std::string items;
    for (const std::string& item : keptQueryItems(query, dropped)) items += item + "&";
    items += http::encodeQuery(added);
    return std::string(path) + "?" + items + std::string(fragment);
}

std::string SearxngService::fetch(std::string_view trimmedQuery, bool images, const std::stop_token& stop) const {
    http::Request request;
    request.url = requestURL(trimmedQuery, images);
    request.idleTimeout = kIdleTimeout;
    request.deadline = kResourceTimeout;
    http::Result result = http::perform(request, stop);
    if (!result) throw SearxngError::transport(result.error());
    const http::Response& response = result.response();
    if (response.status < 200 || response.status > 299) {
        std::optional<std::string> body;
        if (text::isValidUtf8(response.body)) body = response.body;
        throw SearxngError::httpError(response.status, std::move(body));
    }
    return response.body;
}

std::vector<SearxngResult> SearxngService::search(std::string_view query, int limit, std::stop_token stop) const {
    const std::string trimmed = text::trimmed(query);
    if (trimmed.empty()) return {};
    Expected<Json> reply = parseJson(fetch(trimmed, false, stop));
    if (!reply) throw SearxngError::decoding(reply.error().message);
    std::vector<SearxngResult> kept;
    for (const Json& item : resultsOf(*reply)) {
        requireItemObject(item);
        const auto title = trimmedNonBlank(optionalStringItem(item, "title"));
        const auto url = trimmedNonBlank(optionalStringItem(item, "url"));
        const auto content = trimmedNonBlank(optionalStringItem(item, "content"));
        if (title && url) kept.push_back({*title, *url, content});
    }
    if (kept.size() > resultLimit(limit)) kept.resize(resultLimit(limit));
    return kept;
}

std::vector<SearxngImageResult> SearxngService::searchImages(std::string_view query, int limit,
                                                             std::stop_token stop) const {
    const std::string trimmed = text::trimmed(query);
    if (trimmed.empty()) return {};
    Expected<Json> reply = parseJson(fetch(trimmed, true, stop));
    if (!reply) throw SearxngError::decoding(reply.error().message);
    std::vector<SearxngImageResult> kept;
    for (const Json& item : resultsOf(*reply)) {
        requireItemObject(item);
        const auto title = trimmedNonBlank(optionalStringItem(item, "title"));
        const auto url = trimmedNonBlank(optionalStringItem(item, "url"));
        const auto thumbnail = optionalStringItem(item, "thumbnail");
        // Every key is read so that a mistyped one fails the decode; the first present source counts.
        const std::optional<std::string> sources[] = {optionalStringItem(item, "image"), optionalStringItem(item, "img_src"),
                                                      thumbnail, optionalStringItem(item, "thumbnail_src")};
        const auto firstPresent = std::find_if(std::begin(sources), std::end(sources),
                                               [](const auto& source) { return source.has_value(); });
        const auto imageURL = firstPresent == std::end(sources) ? std::nullopt : trimmedNonBlank(*firstPresent);
        if (!title || !url || !imageURL) continue;
        std::optional<std::string> thumbnailURL;
        if (thumbnail) thumbnailURL = text::trimmed(*thumbnail);
        kept.push_back({*title, *url, *imageURL, thumbnailURL});
    }
    if (kept.size() > resultLimit(limit)) kept.resize(resultLimit(limit));
    return kept;
}

}  // namespace corvanta
