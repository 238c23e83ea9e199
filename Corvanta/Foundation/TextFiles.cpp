#include "Foundation/TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Foundation/DocumentText.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

Failure systemFailure(const std::filesystem::path& path, int error) {
    return Failure{path.string() + ": " + std::strerror(error), error};
}

// The length of `bytes` without a UTF-8 sequence cut off at its end.
std::size_t withoutCutUtf8Tail(std::string_view bytes) {
    // A sequence is at most four bytes: look at the last three for a lead byte whose sequence
    // runs past the end.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: keep looking for the lead
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0) length = 2;
        else if ((byte & 0xF0) == 0xE0) length = 3;
        else if ((byte & 0xF8) == 0xF0) length = 4;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian, bool cutShort, bool allowNul) {
    if (bytes.size() % 2 != 0) {
        if (!cutShort) return std::nullopt;
        bytes.remove_suffix(1);
    }
    const auto unitAt = [&](std::size_t index) {
        const auto first = static_cast<unsigned char>(bytes[2 * index]);
        const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    const std::size_t units = bytes.size() / 2;
    QString text;
    text.reserve(static_cast<qsizetype>(units));
    for (std::size_t index = 0; index < units; ++index) {
        const char32_t unit = unitAt(index);
        if (unit == 0 && !allowNul) return std::nullopt;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 1 == units) {
                if (cutShort) break;  // its partner lies past the cut
                return std::nullopt;
            }
            const char32_t low = unitAt(index + 1);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            text += QChar(static_cast<char16_t>(unit));
            text += QChar(static_cast<char16_t>(low));
            ++index;
            continue;
        }
        text += QChar(static_cast<char16_t>(unit));
    }
    return text.toStdString();
}

bool looksLikeLatin1Text(std::string_view bytes) {
    std::size_t printable = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return false;
        if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || (byte >= 0x20 && byte < 0x7F) ||
            byte >= 0xA0)
            ++printable;
    }
    return printable * 100 >= bytes.size() * 95;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace

Expected<FilePrefix> readFilePrefix(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking, so that a named pipe handed over as a file cannot stall the reader.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return systemFailure(path, errno);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return systemFailure(path, errno);
    if (S_ISDIR(status.st_mode)) return systemFailure(path, EISDIR);
    if (!S_ISREG(status.st_mode)) return systemFailure(path, EINVAL);

    FilePrefix prefix;
    const std::size_t wanted = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;  // one more tells truncation
    prefix.bytes.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(status.st_size) + 1));
    std::size_t filled = 0;
    while (filled < prefix.bytes.size()) {
        const ssize_t count = ::read(descriptor, prefix.bytes.data() + filled, prefix.bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return systemFailure(path, errno);
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
        // The file grew while it was read: make room up to the cap.
        if (filled == prefix.bytes.size() && filled < wanted)
            prefix.bytes.resize(std::min(wanted, prefix.bytes.size() * 2));
    }
    prefix.bytes.resize(filled);
    if (filled > maxBytes) {
        prefix.bytes.resize(maxBytes);
        prefix.truncated = true;
    }
    return prefix;
}

std::optional<std::string> decodeTextBytes(std::string_view bytes, bool cutShort, TextDecoding rule) {
    const bool lenient = rule == TextDecoding::lenient;
    const auto isUtf8Text = [lenient](std::string_view text) {
        return (lenient || text.find('\0') == std::string_view::npos) && text::isValidUtf8(text);
    };
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        std::string_view rest = bytes.substr(3);
        if (cutShort) rest = rest.substr(0, withoutCutUtf8Tail(rest));
        if (isUtf8Text(rest)) return std::string(rest);
        if (!lenient) return std::nullopt;
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool bigEndian = bytes.starts_with("\xFE\xFF");
        std::optional<std::string> text = decodeUtf16(bytes.substr(2), bigEndian, cutShort, lenient);
        if (text || !lenient) return text;
        return latin1ToUtf8(bytes);
    } else {
        const std::string_view whole = cutShort ? bytes.substr(0, withoutCutUtf8Tail(bytes)) : bytes;
        if (isUtf8Text(whole)) return std::string(whole);
    }
    if (!lenient) {
        if (looksLikeLatin1Text(bytes)) return latin1ToUtf8(bytes);
        return std::nullopt;
    }
    if (auto text = decodeUtf16(bytes, false, cutShort, true)) return text;
    if (auto text = decodeUtf16(bytes, true, cutShort, true)) return text;
    return latin1ToUtf8(bytes);
}

Expected<TextFileContents> readTextFile(const std::filesystem::path& path, const TextFileOptions& options) {
    Expected<FilePrefix> prefix = readFilePrefix(path, options.maxBytes);
    if (!prefix) return prefix.error();
    std::optional<std::string> text = decodeTextBytes(prefix->bytes, prefix->truncated);
    if (!text) return Failure{path.string() + ": the text is in no supported encoding", EILSEQ};
    return TextFileContents{std::move(*text), prefix->truncated};
}

Expected<TextFileContents> readRtfdText(const std::filesystem::path& bundle, const TextFileOptions& options) {
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) return systemFailure(bundle, ENOTDIR);
    const std::filesystem::path main = bundle / "TXT.rtf";
    Expected<FilePrefix> prefix = readFilePrefix(main, options.maxBytes);
    if (!prefix) return prefix.error();
    try {
        return TextFileContents{rtfPlainText(prefix->bytes), prefix->truncated};
    } catch (const std::runtime_error& failure) {
        return Failure{main.string() + ": " + failure.what(), EILSEQ};
    }
}

}  // namespace corvanta
