#pragma once

#include "Foundation/Http.h"
#include "Providers/GatewaySettings.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The default generation service's image GET: "<base>/image/<prompt>" with the model, size,
// enhance switch and, when given, seed and source-image address as query items. Shared by new
// images and by edits (which pass the public address of the uploaded source).
namespace corvanta::providers {

struct DefaultServiceImageRequest {
    std::string prompt;  // trimmed before use; a blank prompt is refused
    std::string baseURL;
    std::string model;
    int width = 1024;
    int height = 1024;
    std::optional<int> seed;
    bool enhance = false;
    // The public address of an edit's source. A capability: it is never logged.
    std::optional<std::string> imageURL;
    // The default key captured when the request started; empty takes resolvedDefaultServiceApiKey().
    std::string defaultKey;
};

// The request to send, and the address as it may be logged (the source-image address redacted).
struct DefaultServiceImageCall {
    ProviderCall call;
    std::string loggedURL;
    // The "Auth header set/missing for <host>" note of requests to the default service's domain.
    std::optional<std::string> authNote;
};

// Fails with invalidPrompt for a blank prompt and invalidURL when no address with a host results.
// The prompt is one path segment; query values are percent-encoded (RFC 3986 unreserved set).
// Requests to the default service's own domain carry the built-in key, others the captured key. The request's own time-out of
// timeouts.imageServiceRequestIdle counts as requestTimedOut.
DefaultServiceImageCall buildDefaultServiceImageCall(const GatewaySettings& settings,
                                                     const DefaultServiceImageRequest& request);

// Status 200 with an "image/..." content type and a non-empty body gives the body; any other
// status is apiError with the body text (logged as "Error response: "), in which an echo of the
// source-image address is redacted; anything else invalidImageData.
std::string readDefaultServiceImageReply(const http::Response& response,
                                         const std::optional<std::string>& imageURL = std::nullopt);

std::string requestDefaultServiceImage(const GatewaySettings& settings, const DefaultServiceImageRequest& request,
                                       std::stop_token stop);

}  // namespace corvanta::providers
