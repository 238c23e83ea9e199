#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bounds images before they are sent to a model or stored: an image within the pixel and byte
// limits comes back unchanged; any other image is scaled so that its longer side is at most the
// pixel limit (turned upright by its orientation tag) and re-encoded once as JPEG. Stateless and
// safe on any thread. Neither function fails: whatever cannot be read or encoded comes back as
// the input bytes.
namespace corvanta {

// Callers that attach images to model requests pass these.
inline constexpr std::size_t kAttachmentMaxBytes = 1'000'000;
inline constexpr double kAttachmentMaxPixelSize = 1280;
inline constexpr double kAttachmentJpegQuality = 0.72;

// Empty input comes back empty without touching the image decoders; otherwise as
// downscaleImageDataToJPEG().
std::string compressImageData(std::string_view imageData, std::size_t maxBytes, double maxPixelSize,
                              double quality);

// The work itself. `maxPixelSize` must be a positive finite number, `quality` in 0...1.
std::string downscaleImageDataToJPEG(std::string_view imageData, std::size_t maxBytes, double maxPixelSize,
                                     double quality);

}  // namespace corvanta
