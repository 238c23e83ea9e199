#include "Providers/ImageEditClients.h"

#include "Foundation/Identifiers.h"
#include "Foundation/ImageSniffer.h"
#include "Providers/ChatPayload.h"
#include "Providers/ImageRequestDetection.h"

namespace corvanta::providers {

std::string makeMultipartBoundary() { return "Boundary-" + makeUuid(); }

std::string imageUploadFileName(std::string_view imageBytes) {
    const std::optional<ImageType> type = sniffImageType(imageBytes);
    return "edit." + std::string(type ? type->fileExtension : std::string_view("jpg"));
}

void appendMultipartFile(std::string_view name, std::string_view fileName, std::string_view imageBytes,
                         std::string_view boundary, std::string& body) {
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(name).append("\"; filename=\"");
    body.append(fileName).append("\"\r\n");
    body.append("Content-Type: ").append(imageMimeType(imageBytes)).append("\r\n\r\n");
    body.append(imageBytes).append("\r\n");
}

std::string buildImageEditBody(std::string_view model, std::string_view prompt, int width, int height,
                               std::string_view quality, std::string_view imageBytes, std::string_view boundary) {
    std::string body;
    appendMultipartField("model", model, boundary, body);
    appendMultipartField("prompt", prompt, boundary, body);
    appendMultipartField("size", std::to_string(width) + "x" + std::to_string(height), boundary, body);
    appendMultipartField("response_format", "b64_json", boundary, body);
    if (std::optional<std::string> mapped = mapImageQuality(quality)) {
        appendMultipartField("quality", *mapped, boundary, body);
    }
    appendMultipartFile("image", imageUploadFileName(imageBytes), imageBytes, boundary, body);
    body.append("--").append(boundary).append("--\r\n");
    return body;
}

ProviderCall buildProviderImageEditCall(const GatewaySettings& settings, ImageProvider provider,
                                        std::string_view prompt, std::string_view imageBytes, int width, int height,
                                        std::string_view quality, const std::string& boundary) {
    const ImageProviderAccount account = requireImageAccount(settings, provider, true);
    ProviderCall call;
    call.method = http::Method::post;
    call.url = provider == ImageProvider::openRouter ? settings.endpoints.openRouterImageEditsURL
                                                     : settings.endpoints.openAIImageEditsURL;
    call.headers.add("Content-Type", "multipart/form-data; boundary=" + boundary);
    addImageProviderHeaders(call.headers, provider, account.key);
    call.body = buildImageEditBody(account.model, prompt, width, height, quality, imageBytes, boundary);
    call.race = settings.timeouts.imageRequest;
    return call;
}

std::string editProviderImage(const GatewaySettings& settings, ImageProvider provider, std::string_view prompt,
                              std::string_view imageBytes, int width, int height, std::string_view quality,
                              std::stop_token stop) {
    throwIfCancelled(stop);
    const ProviderCall call = buildProviderImageEditCall(settings, provider, prompt, imageBytes, width, height,
                                                         quality, makeMultipartBoundary());
    const http::Response response = send(call, settings, stop);
    return readProviderImageReply(settings, provider, true, response, std::move(stop));
}

}  // namespace corvanta::providers
