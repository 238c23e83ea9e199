#include "Providers/ProviderRequest.h"

#include "Foundation/Text.h"
#include "Providers/PollinationsError.h"

#include <charconv>

namespace corvanta::providers {

ProviderCall jsonPost(std::string url, const Json& body) {
    ProviderCall call;
    call.method = http::Method::post;
    call.url = std::move(url);
    call.headers.add("Content-Type", "application/json");
    call.body = dumpCompact(body);
    return call;
}

namespace {

PollinationsError transportError(const http::Error& error, bool raceExpired) {
    switch (error.kind) {
        case http::ErrorKind::cancelled: return PollinationsError::cancelled();
        case http::ErrorKind::invalidURL:
        case http::ErrorKind::unsupportedScheme: return PollinationsError::invalidURL();
        case http::ErrorKind::deadlineExceeded:
            if (raceExpired) return PollinationsError::requestTimedOut();
            return PollinationsError::transportFailed("The request timed out.");
        case http::ErrorKind::timedOut: return PollinationsError::transportFailed("The request timed out.");
        default: return PollinationsError::transportFailed(error.message);
    }
}

}  // namespace

http::Response send(const ProviderCall& call, const GatewaySettings& settings, std::stop_token stop) {
    http::Request request;
    request.method = call.method;
    request.url = call.url;
    request.headers = call.headers;
    if (call.withMCPHeaders) settings.applyMCPHeaders(request.headers, call.url);
    request.body = call.body;
    request.idleTimeout = call.idleTimeout.count() > 0 ? call.idleTimeout : settings.timeouts.requestIdle;
    const auto resource = settings.timeouts.sessionResource;
    const bool raced = call.race && (resource.count() <= 0 || *call.race <= resource);
    request.deadline = raced ? *call.race : resource;
    request.maxResponseBytes = settings.maxResponseBytes;

    http::Result result = http::perform(request, std::move(stop));
    if (!result.ok()) throw transportError(result.error(), raced);
    return std::move(result).response();
}

void requireStatus200(const http::Response& response) {
    if (response.status != 200) throw PollinationsError::apiError(response.status, errorBodyText(response.body));
}

std::string errorBodyText(std::string_view body) {
    return text::isValidUtf8(body) ? std::string(body) : std::string("Unknown error");
}

Json parseReplyJSON(std::string_view body) {
    Expected<Json> parsed = parseJson(body);
    if (!parsed) throw PollinationsError::invalidJSON(parsed.error().message);
    return std::move(parsed).value();
}

std::string pathSegment(std::string_view text) {
    if (text == "." || text == "..") {
        std::string encoded;
        for (std::size_t i = 0; i < text.size(); ++i) encoded += "%2E";
        return encoded;
    }
    return http::percentEncode(text);
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw PollinationsError::cancelled();
}

double jsonNumber(float value) {
    // The shortest decimal text that reads back as the same float, read as a double.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (written.ec != std::errc()) return value;
    double result = value;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

}  // namespace corvanta::providers
