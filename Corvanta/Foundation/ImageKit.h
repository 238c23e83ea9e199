#pragma once

#include <QImage>
#include <QSize>

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Expected.h"

// Decoding, scaling and encoding of still images with Qt's image readers and writers (no window
// system needed). Image bytes travel as std::string / std::string_view. Decoding refuses any image
// whose declared pixel buffer (width x height x 4 bytes) exceeds the allocation limit, before a
// single pixel is allocated, so hostile or broken input gives a Failure and never exhausts memory.
// Every function may be called from any thread.
namespace corvanta {

inline constexpr int kDefaultImageAllocationLimitMB = 256;

// The largest decoded image, in megabytes (0 lifts the limit). The limit is process-wide (it is
// Qt's); set it at start-up, before images are decoded on other threads.
void setImageAllocationLimitMB(int megabytes);
int imageAllocationLimitMB();

// The size an image is scaled to fit: its longer side, or its width, at most `pixels`.
struct ImageBound {
    enum class Kind { maxSide, maxWidth };
    Kind kind = Kind::maxSide;
    int pixels = 0;

    static ImageBound maxSide(int pixels) { return {Kind::maxSide, pixels}; }
    static ImageBound maxWidth(int pixels) { return {Kind::maxWidth, pixels}; }
};

// `size` shrunk to fit the bound, keeping the aspect ratio (each side rounded, at least 1 pixel;
// the bounded side exactly the bound). A size that already fits is returned unchanged: images are
// never enlarged. A bound below 1 pixel counts as 1.
QSize fittedSize(QSize size, ImageBound bound);

// The pixel size as stored in the file, read from its header without decoding the pixels (an
// orientation tag is not applied, so a portrait photo stored sideways reports its stored
// landscape size). nullopt when the bytes are no readable image.
std::optional<QSize> imagePixelSize(std::string_view bytes);

// Decodes the image (the first frame of an animation) and turns it upright according to its
// orientation tag.
Expected<QImage> decodeImage(std::string_view bytes);

// Decodes the image upright and scaled to fit `bound` (never enlarged). Where the format allows
// (JPEG), the decoder works at the reduced size directly.
Expected<QImage> decodeThumbnail(std::string_view bytes, ImageBound bound);

// An already decoded image scaled smoothly to fit `bound` (never enlarged).
QImage scaledToFit(const QImage& image, ImageBound bound);

// Encodes as baseline JPEG. `quality` runs from 0 (smallest) to 1 (best), as 0.72; values outside
// that range fail. Transparent areas are flattened onto white, as JPEG has no alpha channel.
Expected<std::string> encodeJpeg(const QImage& image, double quality);

// Encodes as PNG, keeping any alpha channel.
Expected<std::string> encodePng(const QImage& image);

}  // namespace corvanta
