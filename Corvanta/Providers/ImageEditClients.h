#pragma once

#include "Providers/GatewaySettings.h"
#include "Providers/ImageGenerationClients.h"

#include <stop_token>
#include <string>
#include <string_view>

// Image edits by the user's OpenRouter or OpenAI account: one multipart upload of the source
// image and the instruction to the provider's images/edits endpoint, read like a generation reply.
namespace corvanta::providers {

// "Boundary-" followed by a fresh upper-case UUID.
std::string makeMultipartBoundary();

// "edit.<extension>" and the MIME type of the image bytes (edit.jpg, image/jpeg when unknown).
std::string imageUploadFileName(std::string_view imageBytes);

// A file part: boundary line, Content-Disposition with the file name, Content-Type, the bytes.
void appendMultipartFile(std::string_view name, std::string_view fileName, std::string_view imageBytes,
                         std::string_view boundary, std::string& body);

// The edit body: model, prompt, size, response_format, quality (when it maps), the image file
// and the closing boundary.
std::string buildImageEditBody(std::string_view model, std::string_view prompt, int width, int height,
                               std::string_view quality, std::string_view imageBytes, std::string_view boundary);

ProviderCall buildProviderImageEditCall(const GatewaySettings& settings, ImageProvider provider,
                                        std::string_view prompt, std::string_view imageBytes, int width, int height,
                                        std::string_view quality, const std::string& boundary);

std::string editProviderImage(const GatewaySettings& settings, ImageProvider provider, std::string_view prompt,
                              std::string_view imageBytes, int width, int height, std::string_view quality,
                              std::stop_token stop);

}  // namespace corvanta::providers
