#include "AI/ImageEditSource.h"

#include "Foundation/ImageKit.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvanta {

namespace {

constexpr const char* kRegionOpening =
    "You are a vision assistant. Identify the primary image in the screenshot that should be edited based on the "
    "user's request.\n";

constexpr const char* kRegionInstructionsEnglish =
    "Use the provided screenshot as the input. If this is an app UI, locate the actual photo/image region inside the "
    "UI (typically a rectangular content area) and do not treat the full screenshot/window as the target. Do not "
    "select large text/title regions or blank backgrounds. If multiple images exist, choose the one most relevant to "
    "the user's request; if unclear, choose the most prominent image region. The crop must include the full image "
    "region (not just the subject). Return the tightest possible bounding box around the image content, excluding "
    "padding, borders, title bars, buttons, text, and small icons. If no clear editable image region exists, return "
    "null.";

constexpr const char* kRegionInstructionsChinese =
    "使用提供的截图作为输入。如果这是应用界面，请只定位界面中的真实图片/照片区域（通常是矩形内容区），"
    "不要把整张截图或窗口当作目标。不要选择大块文字/标题区域或纯色背景。若有多张图片，"
    "优先选择与用户请求最相关的那一张；若不明确，则选择最清晰、最主要的图片区域。"
    "裁剪应覆盖完整图片区域（包含图片本身边缘，不要只裁到主体）。"
    "返回尽量贴合图片内容边缘的最小矩形框，避免包含周围留白、边框、标题栏、按钮、文字和小图标。"
    "若没有明确可编辑的图片区域，请返回 null。";

constexpr const char* kRegionOutputFormat =
    "\n\nReturn JSON only in this format:\n"
    R"({"x":0.0,"y":0.0,"width":0.0,"height":0.0,"confidence":0.0})"
    "\n\nRules:\n"
    "- Coordinates must be normalized between 0 and 1.\n"
    "- (x, y) is the top-left corner of the image region.\n"
    "- width/height are the size of the region.\n"
    "- The box must be tightly cropped to the image content (no UI margins).\n"
    "- Do NOT return the full screenshot/window; if unsure, return null.\n"
    "- If the user mentions a position (top/bottom/left/right), choose the image that matches that position.\n"
    "- If no editable image is found, return null.";

constexpr double kMinimumRegionSide = 24;

// A floating-point number spelled by the whole string (an optional sign, digits, a fraction, an
// exponent, or inf/nan); independent of the process locale.
std::optional<double> parseWholeNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const bool plus = text.front() == '+';
    const char* first = text.data() + (plus ? 1 : 0);
    const char* last = text.data() + text.size();
    if (plus && (first == last || *first == '-')) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

// A coordinate in pixels: up to 1.5 a fraction of `scale`, up to 100 a percentage, above that
// already pixels.
double scaled(double value, double scale) {
    if (value <= 1.5) return value * scale;
    if (value <= 100) return value / 100 * scale;
    return value;
}

std::optional<double> scaledNumber(std::initializer_list<std::string_view> keys, const Json& box, double scale) {
    const auto value = firstNumber(keys, box);
    return value ? std::optional(scaled(*value, scale)) : std::nullopt;
}

const Json& regionBox(const Json& object) {
    for (const char* key : {"bbox", "box"}) {
        const Json* inner = findMember(object, key);
        if (inner != nullptr && inner->is_object()) return *inner;
    }
    return object;
}

Expected<std::string> fallBack(std::string_view imageData, bool isUserProvidedImage, std::string_view reason) {
    if (isUserProvidedImage) return std::string(imageData);
    return Failure{std::string(kEditRegionPrefix) + std::string(reason)};
}

}  // namespace

std::string imageRegionSystemPrompt(std::string_view request) {
    const bool chinese = dominantScript(request) == 0;
    return std::string(kRegionOpening) + (chinese ? kRegionInstructionsChinese : kRegionInstructionsEnglish) +
           kRegionOutputFormat;
}

std::string imageRegionUserPrompt(std::string_view request) { return "User request: " + std::string(request); }

std::optional<Json> regionReplyJSONObject(std::string_view reply) {
    const std::string text = text::replacingAll(text::replacingAll(std::string(reply), "```json", ""), "```", "");
    const auto span = extractJSONSpan(text::trimmed(text));
    if (!span) return std::nullopt;
    auto parsed = parseJson(*span);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed).value();
}

std::optional<double> firstNumber(std::initializer_list<std::string_view> keys, const Json& object) {
    for (std::string_view key : keys) {
        const Json* value = findMember(object, key);
        if (value == nullptr) continue;
        if (value->is_number()) return value->get<double>();
        if (value->is_string()) {
            if (const auto number = parseWholeNumber(value->get_ref<const std::string&>())) return number;
        }
    }
    return std::nullopt;
}

std::optional<LocatedImageRegion> parseImageRegionReply(std::string_view reply, QSizeF imageSize) {
    const std::string trimmedReply = text::trimmed(reply);
    if (text::lowercased(trimmedReply) == "null") return std::nullopt;
    const auto object = regionReplyJSONObject(trimmedReply);
    if (!object) return std::nullopt;
    const Json& box = regionBox(*object);
    const double width = imageSize.width();
    const double height = imageSize.height();

    const auto x = scaledNumber({"x", "left"}, box, width);
    const auto y = scaledNumber({"y", "top"}, box, height);
    auto regionWidth = scaledNumber({"width", "w"}, box, width);
    auto regionHeight = scaledNumber({"height", "h"}, box, height);
    if (!regionWidth && x) {
        if (const auto right = scaledNumber({"right"}, box, width)) regionWidth = *right - *x;
    }
    if (!regionHeight && y) {
        if (const auto bottom = scaledNumber({"bottom"}, box, height)) regionHeight = *bottom - *y;
    }
    if (!x || !y || !regionWidth || !regionHeight || *regionWidth <= 0 || *regionHeight <= 0) return std::nullopt;

    const double minimumSide = std::min({width, height, kMinimumRegionSide});
    const double left = std::max(0.0, std::min(*x, width - 1));
    const double top = std::max(0.0, std::min(*y, height - 1));
    const QRectF rect(left, top, std::max(std::min(*regionWidth, width - left), minimumSide),
                      std::max(std::min(*regionHeight, height - top), minimumSide));
    return LocatedImageRegion{rect, firstNumber({"confidence", "score", "prob"}, box)};
}

bool coversWholeImage(const QRectF& rect, QSizeF imageSize) {
    const double widthShare = rect.width() / std::max(imageSize.width(), 1.0);
    const double heightShare = rect.height() / std::max(imageSize.height(), 1.0);
    return widthShare >= 0.98 && heightShare >= 0.98 && areaShare(rect, imageSize) >= 0.96;
}

std::optional<std::string> cropImage(const QImage& image, const QRectF& rect) {
    if (image.isNull()) return std::nullopt;
    const double width = image.width();
    const double height = image.height();
    const double left = std::max(0.0, std::min(rect.x(), width - 1));
    const double top = std::max(0.0, std::min(rect.y(), height - 1));
    const double cropWidth = std::max(1.0, std::min(width - left, rect.width()));
    const double cropHeight = std::max(1.0, std::min(height - top, rect.height()));
    // Clamped as above, the whole-pixel rectangle always lies inside the image.
    const QRect pixels = QRectF(left, top, cropWidth, cropHeight).toAlignedRect();
    const QImage cut = image.copy(pixels);
    if (cut.isNull()) return std::nullopt;
    auto encoded = encodePng(cut);
    if (!encoded) return std::nullopt;
    return std::move(encoded).value();
}

std::optional<std::string> cropImageData(std::string_view imageData, const QRectF& rect) {
    const auto image = decodeImage(imageData);
    if (!image) return std::nullopt;
    return cropImage(*image, rect);
}

Expected<std::string> chooseEditSource(std::string_view imageData, const ImageRegionAnalysis& analysis,
                                       const std::optional<LocatedImageRegion>& located, bool isUserProvidedImage) {
    std::optional<QRectF> region = refineImageRegion(located, analysis);
    if (!region && located) region = located->rect;
    if (!region) return fallBack(imageData, isUserProvidedImage, "No cropped image region detected.");

    if (!analysis.textLines().empty()) *region = trimTopTextBand(*region, analysis.textLines(), analysis.bitmap());

    if (coversWholeImage(*region, analysis.size())) {
        if (isUserProvidedImage) return std::string(imageData);
        if (allowsNearFullCrop(analysis, *region)) {
            if (auto crop = cropImage(analysis.bitmap(), *region)) return std::move(*crop);
        }
        return Failure{std::string(kEditRegionPrefix) + "Detected region is too large to be a crop."};
    }
    if (auto crop = cropImage(analysis.bitmap(), *region)) return std::move(*crop);
    return fallBack(imageData, isUserProvidedImage, "Failed to crop image data.");
}

}  // namespace corvanta
