#include "Providers/ImagePayload.h"

#include "Providers/ModelReplyJSON.h"

#include "Foundation/Base64.h"
#include "Foundation/ImageSniffer.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsError.h"
#include "Providers/ProviderRequest.h"

#include <QString>
#include <QUrl>

#include <array>

namespace corvanta::providers {

namespace {

constexpr std::array<std::string_view, 6> kInlineKeys{"imageBytes", "image_bytes", "b64_json",
                                                      "image_base64", "base64", "image"};
constexpr std::array<std::string_view, 5> kAddressKeys{"url", "image_url", "imageUrl", "uri", "image_uri"};
constexpr std::array<std::string_view, 4> kGLMInlineKeys{"b64_json", "base64", "image", "image_base64"};

QUrl parsedURL(std::string_view url) {
    return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
}

bool isLoopbackHost(const QString& host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1") || host == QLatin1String("[::1]");
}

bool sameHost(const std::optional<std::string>& host, std::string_view configuredURL) {
    const std::optional<std::string> configured = urlHost(configuredURL);
    return host && configured && *host == *configured;
}

bool present(const std::optional<std::string>& key) { return key && !key->empty(); }

}  // namespace

bool isDownloadableURL(std::string_view url) {
    const QUrl parsed = parsedURL(url);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(parsed.host()));
}

std::optional<std::string> decodeInlineImage(std::string_view text) {
    std::string payload = text::trimmed(text);
    if (const std::size_t comma = payload.find(','); comma != std::string::npos) payload.erase(0, comma + 1);
    std::optional<std::string> bytes = base64DecodeLenient(payload);
    if (!bytes || bytes->empty() || !sniffImageType(*bytes)) return std::nullopt;
    return bytes;
}

http::Headers downloadCredentials(const GatewaySettings& settings, std::string_view url) {
    http::Headers headers;
    if (!isDownloadableURL(url)) return headers;
    const std::optional<std::string> host = urlHost(url);
    const ProviderEndpoints& endpoints = settings.endpoints;
    const auto bearer = [&](const std::string& key) { headers.add("Authorization", "Bearer " + key); };
    if (sameHost(host, endpoints.glmBaseURL)) {
        if (present(settings.glmApiKey)) bearer(*settings.glmApiKey);
    } else if (host && (host == settings.defaultServiceHost() || sameHost(host, endpoints.defaultServiceBaseURL))) {
        if (!settings.builtInPollinationsApiKey.empty()) bearer(settings.builtInPollinationsApiKey);
    } else if (sameHost(host, endpoints.openAIImageGenerationsURL) || sameHost(host, endpoints.openAIImageEditsURL)) {
        if (present(settings.openAIApiKey)) bearer(*settings.openAIApiKey);
    } else if (sameHost(host, endpoints.openRouterImageGenerationsURL) ||
               sameHost(host, endpoints.openRouterImageEditsURL)) {
        if (present(settings.openRouterApiKey)) bearer(*settings.openRouterApiKey);
    } else if (sameHost(host, endpoints.geminiBaseURL)) {
        if (present(settings.geminiApiKey)) headers.add("x-goog-api-key", *settings.geminiApiKey);
    }
    return headers;
}

std::string downloadImageData(const GatewaySettings& settings, std::string_view url, std::stop_token stop) {
    throwIfCancelled(stop);
    if (!isDownloadableURL(url)) throw PollinationsError::invalidURL();
    ProviderCall call;
    call.method = http::Method::get;
    call.url = std::string(url);
    call.headers.add("User-Agent", "Corvanta/1.0");
    const http::Headers credentials = downloadCredentials(settings, url);
    for (const http::Header& header : credentials.entries()) {
        call.headers.add(header.name, header.value);
    }
    call.race = settings.timeouts.imageRequest;
    call.withMCPHeaders = false;
    http::Response response = send(call, settings, std::move(stop));
    if (response.status != 200) throw PollinationsError::imageGenerationFailed(response.status);
    const std::optional<std::string> type = response.headers.value("Content-Type");
    if (type && !type->empty() && !type->starts_with("image/")) throw PollinationsError::invalidImageData();
    return std::move(response.body);
}

std::optional<std::string> findInlineImageData(const Json& value) {
    if (value.is_object()) {
        for (std::string_view key : kInlineKeys) {
            if (const Json* member = findMember(value, key); member && member->is_string()) {
                if (auto bytes = decodeInlineImage(member->get_ref<const std::string&>())) return bytes;
            }
        }
        if (const Json* inlineData = getObject(value, "inline_data")) {
            if (std::optional<std::string> data = getString(*inlineData, "data")) {
                if (auto bytes = decodeInlineImage(*data)) return bytes;
            }
        }
        for (const auto& [key, member] : value.items()) {
            if (auto bytes = findInlineImageData(member)) return bytes;
        }
    } else if (value.is_array()) {
        for (const Json& element : value) {
            if (auto bytes = findInlineImageData(element)) return bytes;
        }
    }
    return std::nullopt;
}

std::optional<std::string> findImageURLString(const Json& value) {
    if (value.is_object()) {
        for (std::string_view key : kAddressKeys) {
            if (std::optional<std::string> address = getString(value, key)) return address;
        }
        if (const Json* image = getObject(value, "image")) {
            if (std::optional<std::string> uri = getString(*image, "uri")) return uri;
        }
        for (const auto& [key, member] : value.items()) {
            if (auto address = findImageURLString(member)) return address;
        }
    } else if (value.is_array()) {
        for (const Json& element : value) {
            if (auto address = findImageURLString(element)) return address;
        }
    }
    return std::nullopt;
}

std::string glmImageData(const GatewaySettings& settings, const Json& item, std::stop_token stop) {
    for (std::string_view key : kGLMInlineKeys) {
        if (std::optional<std::string> inlineText = trimmedNonEmptyString(findMember(item, key))) {
            if (auto bytes = decodeInlineImage(*inlineText)) return std::move(*bytes);
            break;
        }
    }
    std::optional<std::string> address = trimmedNonEmptyString(findMember(item, "url"));
    if (!address) address = trimmedNonEmptyString(findMember(item, "image_url"));
    if (!address) {
        if (const Json* list = getArray(item, "url_list"); list && !list->empty() && list->front().is_string()) {
            address = list->front().get<std::string>();
        }
    }
    if (address) {
        if (address->starts_with("data:")) {
            if (auto bytes = decodeInlineImage(*address)) return std::move(*bytes);
        } else if (isDownloadableURL(*address)) {
            return downloadImageData(settings, *address, std::move(stop));
        }
    }
    throw PollinationsError::parseError("GLM image payload missing image data");
}

}  // namespace corvanta::providers
