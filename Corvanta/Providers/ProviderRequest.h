#pragma once

#include "Foundation/Http.h"
#include "Foundation/Json.h"
#include "Providers/GatewaySettings.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The gateway's one way onto the network, and the reading steps every client shares.
namespace corvanta::providers {

// One request to a provider, as a client builds it.
struct ProviderCall {
    http::Method method = http::Method::post;
    std::string url;
    http::Headers headers;  // the client's own headers, authentication included
    std::string body;
    // The request's own time-out (nothing moved for this long); zero takes timeouts.requestIdle.
    std::chrono::milliseconds idleTimeout{0};
    // The time-out race: when set, the request fails with "Request timed out" once this passes.
    std::optional<std::chrono::milliseconds> race;
    // The MCP pass-through headers go with every provider request but those to the file host.
    bool withMCPHeaders = true;
};

// A POST of a compact JSON body with "Content-Type: application/json".
ProviderCall jsonPost(std::string url, const Json& body);

// Sends the call and returns the provider's response, whatever its status. Adds the MCP headers
// after the call's own headers, bounds the transfer by the settings' time-outs, and turns
// transport failures into gateway errors: the race's expiry into requestTimedOut, a stopped token
// into cancelled, an unusable address into invalidURL, anything else into transportFailed.
http::Response send(const ProviderCall& call, const GatewaySettings& settings, std::stop_token stop);

// Fails with apiError (the status and the body text) unless the status is exactly 200.
void requireStatus200(const http::Response& response);

// The reply body as text for an error message: the body when it is UTF-8, else "Unknown error".
std::string errorBodyText(std::string_view body);

// Parses a reply body; fails with invalidJSON when it is not JSON.
Json parseReplyJSON(std::string_view body);

// Outside text as one percent-encoded path segment: every byte but the unreserved characters is
// encoded, "/" included, and the segments "." and ".." have their dots encoded too, so the text
// can never change the rest of the path.
std::string pathSegment(std::string_view text);

// Fails with cancelled when the token has been stopped.
void throwIfCancelled(const std::stop_token& stop);

// A single-precision setting as the JSON number it reads as ("0.7", not "0.699999988").
double jsonNumber(float value);

}  // namespace corvanta::providers
