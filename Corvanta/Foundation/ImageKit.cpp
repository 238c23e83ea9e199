#include "Foundation/ImageKit.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace corvanta {

namespace {

void ensureDefaultAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kDefaultImageAllocationLimitMB); });
}

std::string toStdString(const QString& text) { return text.toStdString(); }

std::string describeSize(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Lets `buffer` read `bytes` in place (no copy); the bytes must outlive the reading.
void openForReading(QBuffer& buffer, std::string_view bytes) {
    buffer.setData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    buffer.open(QIODevice::ReadOnly);
}

bool exceedsAllocationLimit(QSize size) {
    const int limitMB = QImageReader::allocationLimit();
    if (limitMB <= 0) return false;
    const std::int64_t bytes = std::int64_t{size.width()} * size.height() * 4;
    return bytes > std::int64_t{limitMB} * 1024 * 1024;
}

bool swapsAxes(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// Reads the image in `bytes` upright, optionally scaled to fit a bound. The bytes are not copied.
Expected<QImage> readImage(std::string_view bytes, std::optional<ImageBound> bound) {
    ensureDefaultAllocationLimit();
    if (bytes.empty()) return Failure{"no image data"};
    QBuffer buffer;
    openForReading(buffer, bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);

    const QSize storedSize = reader.size();
    if (!storedSize.isValid() || storedSize.isEmpty()) {
        return Failure{"not a readable image: " + toStdString(reader.errorString())};
    }
    if (exceedsAllocationLimit(storedSize)) {
        return Failure{"image too large: " + describeSize(storedSize) + " pixels exceed the limit of " +
                       std::to_string(QImageReader::allocationLimit()) + " MB"};
    }
    if (bound) {
        // The scaled size applies before the orientation is, so fit the upright size and turn the
        // result back to the stored orientation.
        const bool swap = swapsAxes(reader.transformation());
        const QSize upright = swap ? storedSize.transposed() : storedSize;
        const QSize fitted = fittedSize(upright, *bound);
        if (fitted != upright) reader.setScaledSize(swap ? fitted.transposed() : fitted);
    }

    QImage image;
    if (!reader.read(&image)) return Failure{"cannot decode image: " + toStdString(reader.errorString())};
    // Not every format's reader scales as it decodes (GIF does not), and a frame may come out at a
    // size other than the header's: the bound holds for what was read.
    if (bound) return scaledToFit(image, *bound);
    return image;
}

Expected<std::string> writeImage(const QImage& image, const char* format, int quality) {
    if (image.isNull()) return Failure{"no image to encode"};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        return Failure{std::string("cannot encode ") + format + ": " + toStdString(writer.errorString())};
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QImage flattenedOnWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

}  // namespace

void setImageAllocationLimitMB(int megabytes) {
    ensureDefaultAllocationLimit();
    QImageReader::setAllocationLimit(std::max(0, megabytes));
}

int imageAllocationLimitMB() {
    ensureDefaultAllocationLimit();
    return QImageReader::allocationLimit();
}

QSize fittedSize(QSize size, ImageBound bound) {
    if (size.isEmpty()) return size;
    const int limit = std::max(1, bound.pixels);
    const bool widthBound = bound.kind == ImageBound::Kind::maxWidth || size.width() >= size.height();
    const int boundedSide = widthBound ? size.width() : size.height();
    if (boundedSide <= limit) return size;
    const double scale = static_cast<double>(limit) / boundedSide;
    const auto shrink = [scale](int side) { return std::max(1, static_cast<int>(std::lround(side * scale))); };
    return widthBound ? QSize(limit, shrink(size.height())) : QSize(shrink(size.width()), limit);
}

std::optional<QSize> imagePixelSize(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    QBuffer buffer;
    openForReading(buffer, bytes);
    const QSize size = QImageReader(&buffer).size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return size;
}

Expected<QImage> decodeImage(std::string_view bytes) { return readImage(bytes, std::nullopt); }

Expected<QImage> decodeThumbnail(std::string_view bytes, ImageBound bound) { return readImage(bytes, bound); }

QImage scaledToFit(const QImage& image, ImageBound bound) {
    const QSize fitted = fittedSize(image.size(), bound);
    if (fitted == image.size()) return image;
    return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Expected<std::string> encodeJpeg(const QImage& image, double quality) {
    if (!(quality >= 0.0 && quality <= 1.0)) return Failure{"JPEG quality must be between 0 and 1"};
    return writeImage(flattenedOnWhite(image), "jpeg", static_cast<int>(std::lround(quality * 100)));
}

Expected<std::string> encodePng(const QImage& image) { return writeImage(image, "png", -1); }

}  // namespace corvanta
