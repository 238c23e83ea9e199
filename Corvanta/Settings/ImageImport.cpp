#include "Settings/ImageImport.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta {

std::optional<std::string> readImportedFile(const std::filesystem::path& file, std::size_t limit) {
    // Non-blocking, so a pipe standing at the path cannot hold the thread; checked as a regular
    // file on the opened descriptor before a byte is read.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> result;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) <= limit) {
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
            if (count < 0) {
                failed = true;
                break;
            }
            if (count == 0) break;
            done += static_cast<std::size_t>(count);
        }
        if (!failed) {
            bytes.resize(done);
            result = std::move(bytes);
        }
    }
    ::close(descriptor);
    return result;
}

bool decodesAsImage(std::string_view bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256);  // megabytes
    return !reader.read().isNull();
}

}  // namespace corvanta
