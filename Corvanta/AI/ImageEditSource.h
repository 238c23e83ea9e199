#pragma once

#include "AI/ImageRegionRefinement.h"
#include "Foundation/Expected.h"
#include "Foundation/Json.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The pure steps of preparing a screenshot for an image edit: the prompt that asks a vision model
// where the picture lies, the reading of its answer, the whole-image test, the crop, and the
// choice of the image to edit once the model has answered.
namespace corvanta {

// What every failure to find a crop starts with.
inline constexpr std::string_view kEditRegionPrefix = "Image edit requires a cropped image region. ";
// The failure for image bytes that do not decode.
inline constexpr std::string_view kEditRegionUndecodable = "Image edit requires a cropped image region.";

// The locator's system prompt; its instructions are Chinese when the request is mostly CJK.
std::string imageRegionSystemPrompt(std::string_view request);
// "User request: " followed by the request.
std::string imageRegionUserPrompt(std::string_view request);

// The reply's JSON object: ```json and ``` markers removed, trimmed, the span from the first "{"
// to the last "}" parsed. Nothing when there is no such span or it is no JSON object.
std::optional<Json> regionReplyJSONObject(std::string_view reply);

// The first of the keys whose value is a JSON number, or a string that is a number in full.
std::optional<double> firstNumber(std::initializer_list<std::string_view> keys, const Json& object);

// The region in the model's reply, scaled to pixels (fractions up to 1.5, percentages up to 100,
// pixels above) and clamped to the image (each side at least min(W, H, 24)). Nothing for "null",
// a reply without a JSON object, or a box without position and a positive size.
std::optional<LocatedImageRegion> parseImageRegionReply(std::string_view reply, QSizeF imageSize);

// At least 98 % of the width and of the height and 96 % of the area.
bool coversWholeImage(const QRectF& rect, QSizeF imageSize);

// The rectangle clamped to the image, widened to whole pixels, cut out and encoded as PNG.
// Nothing when the bytes do not decode or encoding fails.
std::optional<std::string> cropImageData(std::string_view imageData, const QRectF& rect);
std::optional<std::string> cropImage(const QImage& image, const QRectF& rect);

// Everything after the vision model's answer: refine the located region, cut a title band of text
// off its top, refuse (or, for a picture-like screenshot, allow) a region that is the whole image,
// and crop. A user-provided image comes back unchanged where a screenshot fails; the failure
// carries the whole message ("Image edit requires a cropped image region. " and the reason).
Expected<std::string> chooseEditSource(std::string_view imageData, const ImageRegionAnalysis& analysis,
                                       const std::optional<LocatedImageRegion>& located, bool isUserProvidedImage);

}  // namespace corvanta
