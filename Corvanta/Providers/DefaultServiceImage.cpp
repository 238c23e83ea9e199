#include "Providers/DefaultServiceImage.h"

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsError.h"

#include <algorithm>

namespace corvanta::providers {

namespace {

constexpr std::string_view kRedacted = "REDACTED";

http::QueryItems queryItems(const DefaultServiceImageRequest& request, bool redactImage) {
    http::QueryItems items{{"model", request.model},
                           {"width", std::to_string(request.width)},
                           {"height", std::to_string(request.height)},
                           {"enhance", request.enhance ? "true" : "false"}};
    if (request.seed) items.emplace_back("seed", std::to_string(*request.seed));
    if (request.imageURL && !request.imageURL->empty()) {
        items.emplace_back("image", redactImage ? std::string(kRedacted) : *request.imageURL);
    }
    return items;
}

// The default service's own domain or a sub-domain of it (not merely a host containing the name).
bool isDefaultServiceDomain(const std::string& host, std::string_view domain) {
    const std::string lowerDomain = text::lowercased(text::trimmed(domain));
    if (lowerDomain.empty()) return false;
    return host == lowerDomain || host.ends_with("." + lowerDomain);
}

// Adds the Authorization header; returns the note to log about it, if any.
std::optional<std::string> addAuthorization(const GatewaySettings& settings, const DefaultServiceImageRequest& request,
                                            const std::string& host, http::Headers& headers) {
    if (isDefaultServiceDomain(host, settings.endpoints.defaultServiceDomain)) {
        const std::string& key = settings.builtInPollinationsApiKey;
        if (!key.empty()) headers.add("Authorization", "Bearer " + key);
        return std::string("Auth header ") + (key.empty() ? "missing" : "set") + " for " + host;
    }
    const std::string key = request.defaultKey.empty() ? settings.resolvedDefaultServiceApiKey() : request.defaultKey;
    if (!key.empty()) headers.add("Authorization", "Bearer " + key);
    return std::nullopt;
}

}  // namespace

DefaultServiceImageCall buildDefaultServiceImageCall(const GatewaySettings& settings,
                                                     const DefaultServiceImageRequest& request) {
    const std::string prompt = text::trimmed(request.prompt);
    if (prompt.empty()) throw PollinationsError::invalidPrompt();
    const std::string address = request.baseURL + "/image/" + pathSegment(prompt);
    const std::optional<std::string> host = urlHost(address);
    if (!host) throw PollinationsError::invalidURL();

    DefaultServiceImageCall built;
    built.call.method = http::Method::get;
    built.call.url = address + "?" + http::encodeQuery(queryItems(request, false));
    built.loggedURL = address + "?" + http::encodeQuery(queryItems(request, true));
    built.call.headers.add("User-Agent", "Corvanta/1.0");
    built.authNote = addAuthorization(settings, request, *host, built.call.headers);
    // The request's own limit is raced, so however it stalls it ends as requestTimedOut (which
    // generation does not fall back from); the idle check must not cut in before it.
    built.call.race = settings.timeouts.imageServiceRequestIdle;
    built.call.idleTimeout = std::max(settings.timeouts.imageServiceRequestIdle, settings.timeouts.sessionResource);
    return built;
}

std::string readDefaultServiceImageReply(const http::Response& response, const std::optional<std::string>& imageURL) {
    if (response.status != 200) {
        std::string body = text::isValidUtf8(response.body) ? response.body : std::string();
        if (imageURL && !imageURL->empty()) {
            body = text::replacingAll(std::move(body), *imageURL, kRedacted);
            body = text::replacingAll(std::move(body), http::percentEncode(*imageURL), kRedacted);
        }
        if (!body.empty()) log("Pollinations", "Error response: " + body);
        throw PollinationsError::apiError(response.status, std::move(body));
    }
    const std::string contentType = text::lowercased(response.headers.value("Content-Type").value_or(""));
    if (!contentType.starts_with("image/") || response.body.empty()) throw PollinationsError::invalidImageData();
    log("Pollinations", "Image generated successfully: " + std::to_string(response.body.size()) + " bytes");
    return response.body;
}

std::string requestDefaultServiceImage(const GatewaySettings& settings, const DefaultServiceImageRequest& request,
                                       std::stop_token stop) {
    throwIfCancelled(stop);
    const DefaultServiceImageCall built = buildDefaultServiceImageCall(settings, request);
    log("Pollinations", "Generating image: " + built.loggedURL);
    if (built.authNote) log("Pollinations", *built.authNote);
    return readDefaultServiceImageReply(send(built.call, settings, std::move(stop)), request.imageURL);
}

}  // namespace corvanta::providers
