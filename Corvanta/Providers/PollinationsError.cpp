#include "Providers/PollinationsError.h"

#include <utility>

namespace corvanta {

namespace {

std::string describe(PollinationsError::Kind kind, long status, const std::string& message) {
    using Kind = PollinationsError::Kind;
    switch (kind) {
        case Kind::configurationMissing:
        case Kind::unsupportedImageInput:
        case Kind::emptyResponse:
        case Kind::transportFailed:
            return message;
        case Kind::parseError: return "Parse error: " + message;
        case Kind::apiError: return "API error (" + std::to_string(status) + "): " + message;
        case Kind::imageGenerationFailed: return "Image generation failed with status " + std::to_string(status);
        case Kind::invalidURL: return "Invalid URL";
        case Kind::invalidPrompt: return "Invalid prompt";
        case Kind::invalidResponse: return "Invalid response from server";
        case Kind::invalidImageData: return "Invalid image data received";
        case Kind::requestTimedOut: return "Request timed out";
        case Kind::allModelsFailed: return "All models failed to process request";
        case Kind::invalidJSON: return "The reply is not valid JSON: " + message;
        case Kind::cancelled: return "Request cancelled";
    }
    return message;
}

}  // namespace

PollinationsError::PollinationsError(Kind kind, long status, std::string message)
    : kind_(kind), status_(status), message_(std::move(message)),
      description_(describe(kind_, status_, message_)) {}

PollinationsError PollinationsError::configurationMissing(std::string message) {
    return {Kind::configurationMissing, 0, std::move(message)};
}
PollinationsError PollinationsError::unsupportedImageInput(std::string message) {
    return {Kind::unsupportedImageInput, 0, std::move(message)};
}
PollinationsError PollinationsError::parseError(std::string message) {
    return {Kind::parseError, 0, std::move(message)};
}
PollinationsError PollinationsError::apiError(long status, std::string message) {
    return {Kind::apiError, status, std::move(message)};
}
PollinationsError PollinationsError::imageGenerationFailed(long status) {
    return {Kind::imageGenerationFailed, status, {}};
}
PollinationsError PollinationsError::emptyResponse(std::string message) {
    return {Kind::emptyResponse, 0, std::move(message)};
}
PollinationsError PollinationsError::invalidURL() { return {Kind::invalidURL, 0, {}}; }
PollinationsError PollinationsError::invalidPrompt() { return {Kind::invalidPrompt, 0, {}}; }
PollinationsError PollinationsError::invalidResponse() { return {Kind::invalidResponse, 0, {}}; }
PollinationsError PollinationsError::invalidImageData() { return {Kind::invalidImageData, 0, {}}; }
PollinationsError PollinationsError::requestTimedOut() { return {Kind::requestTimedOut, 0, {}}; }
PollinationsError PollinationsError::allModelsFailed() { return {Kind::allModelsFailed, 0, {}}; }
PollinationsError PollinationsError::transportFailed(std::string message) {
    return {Kind::transportFailed, 0, std::move(message)};
}
PollinationsError PollinationsError::invalidJSON(std::string message) {
    return {Kind::invalidJSON, 0, std::move(message)};
}
PollinationsError PollinationsError::cancelled() { return {Kind::cancelled, 0, {}}; }

}  // namespace corvanta
