#pragma once

#include "Foundation/Http.h"
#include "Providers/GatewaySettings.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// Gemini's ":generateImage" for new images and for edits of a source image.
namespace corvanta::providers {

// Fails before sending with apiError 401 without a key and configurationMissing without an image
// model. With `sourceImage` the prompt carries the image (its MIME type and Base64 bytes).
ProviderCall buildGeminiImageCall(const GatewaySettings& settings, std::string_view prompt,
                                  const std::optional<std::string>& sourceImage);

// Inline image data anywhere in the reply, else an image address found in it, downloaded.
std::string readGeminiImageReply(const GatewaySettings& settings, bool edit, const http::Response& response,
                                 std::stop_token stop);

std::string generateGeminiImage(const GatewaySettings& settings, std::string_view prompt, std::stop_token stop);
std::string editGeminiImage(const GatewaySettings& settings, std::string_view prompt, std::string_view imageBytes,
                            std::stop_token stop);

}  // namespace corvanta::providers
