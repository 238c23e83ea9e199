// Pictures of unknown origin (attachments, pasted and generated images, avatars): the sniffer names
// a format or nothing, and the bounded decoders give an image within the bound or a failure, never
// an allocation beyond the reader's limit.
#include <QSize>

#include "Foundation/ImageKit.h"
#include "Foundation/ImageSniffer.h"
#include "FuzzSupport.h"

using namespace corvanta;

// The readers refuse images beyond the allocation limit before decoding. A few bytes can name a
// picture just under the application's limit (a 48-byte GIF of 1017 x 64511 pixels, 250 MB), which
// is allowed and costs seconds under the sanitizers; a lower limit keeps each input fast while
// the limit itself stays under test.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setImageAllocationLimitMB(16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::textOf(data, size);
    if (const std::optional<ImageType> type = sniffImageType(bytes)) {
        FUZZ_CHECK(*type == imageType(type->format));
    }
    (void)imagePixelSize(bytes);
    if (Expected<QImage> thumbnail = decodeThumbnail(bytes, ImageBound::maxSide(64))) {
        FUZZ_CHECK(thumbnail->width() <= 64 && thumbnail->height() <= 64);
    }
    return 0;
}
