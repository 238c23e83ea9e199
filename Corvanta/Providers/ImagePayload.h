#pragma once

#include "Foundation/Http.h"
#include "Foundation/Json.h"
#include "Providers/GatewaySettings.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// Getting from an image provider's reply to image bytes: inline base64 payloads, image
// addresses, and the download of such an address with the credentials its host is owed.
namespace corvanta::providers {

// The base64 step: trimmed, everything up to the first comma dropped (a data URL's header),
// decoded skipping characters outside the alphabet. The bytes count only when they are non-empty
// and carry an image signature.
std::optional<std::string> decodeInlineImage(std::string_view text);

// True for an https address with a host, or an http address of this machine (loopback).
bool isDownloadableURL(std::string_view url);

// The headers a download from `url` carries besides its User-Agent. Credentials go only over
// https (http only to a loopback host) and only to a host equal to a configured provider's host:
// GLM's key to the GLM host, the built-in default-service key to the default service's host,
// OpenAI's and OpenRouter's keys to theirs, Gemini's key as "x-goog-api-key" to Gemini's.
http::Headers downloadCredentials(const GatewaySettings& settings, std::string_view url);

// GET of an image address (https, or http to a loopback host): raced against
// timeouts.imageRequest, capped at maxResponseBytes, never with MCP headers. Fails with
// invalidURL for any other address, imageGenerationFailed for a status other than 200 and
// invalidImageData when a declared content type is not an image type.
std::string downloadImageData(const GatewaySettings& settings, std::string_view url, std::stop_token stop);

// Depth-first search for an inline image: the inline keys of an object ("imageBytes",
// "image_bytes", "b64_json", "image_base64", "base64", "image"), its "inline_data"."data", then
// its members in key order; arrays in element order.
std::optional<std::string> findInlineImageData(const Json& value);

// Depth-first search for an image address: "url", "image_url", "imageUrl", "uri", "image_uri"
// (returned as they are), then "image"."uri", then the members in key order; arrays in element order.
std::optional<std::string> findImageURLString(const Json& value);

// The image of a GLM reply item: its inline data, else its address ("url", "image_url", the first
// of "url_list"): a data URL decoded in place, anything else downloaded. Fails with parseError
// "GLM image payload missing image data" when neither gives an image.
std::string glmImageData(const GatewaySettings& settings, const Json& item, std::stop_token stop);

}  // namespace corvanta::providers
