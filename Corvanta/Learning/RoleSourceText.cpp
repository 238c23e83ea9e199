#include "Learning/RoleSourceText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "Foundation/DocumentText.h"
#include "Foundation/Text.h"
#include "Foundation/TextFiles.h"
#include "Learning/CloneService.h"

namespace corvanta {

namespace {

std::string boundedBytes(const std::filesystem::path& file) {
    std::optional<std::string> bytes = readFileUpTo(file, kMaxRoleSourceFileBytes);
    if (!bytes) throw CloneServiceError::unsupportedFile();
    return std::move(*bytes);
}

}  // namespace

std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    // A file known to be too large is refused before any byte of it is read.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > maxBytes) return std::nullopt;
    const auto cap = static_cast<std::size_t>(std::min<std::uintmax_t>(maxBytes, SIZE_MAX));
    Expected<FilePrefix> prefix = readFilePrefix(file, cap);
    if (!prefix) throw std::runtime_error(prefix.error().message);
    if (prefix->truncated) return std::nullopt;  // it grew past the cap while it was read
    return std::move(prefix->bytes);
}

std::string decodeRoleSourceBytes(std::string_view bytes) {
    return *decodeTextBytes(bytes, false, TextDecoding::lenient);
}

std::string readRoleSourceText(const std::filesystem::path& file) {
    const std::string extension = text::lowercased(file.extension().string());
    if (extension == ".pdf") {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error || size > kMaxRoleSourceFileBytes) {
            throw CloneServiceError::unsupportedFile();
        }
        std::optional<std::string> text = pdfPlainText(file);
        if (!text) throw CloneServiceError::unsupportedFile();
        return std::move(*text);
    }
    if (extension == ".rtfd") {
        Expected<TextFileContents> read = readRtfdText(file, {.maxBytes = kMaxRoleSourceFileBytes});
        // A TXT.rtf that is not RTF is a parse failure, passed on like that of a single RTF file.
        if (!read && read.error().errorNumber == EILSEQ) throw std::runtime_error(read.error().message);
        if (!read || read->truncated) throw CloneServiceError::unsupportedFile();
        return std::move(read->text);
    }
    if (extension == ".rtf") return rtfPlainText(boundedBytes(file));
    if (extension == ".html" || extension == ".htm") return htmlPlainText(boundedBytes(file));
    return decodeRoleSourceBytes(boundedBytes(file));
}

}  // namespace corvanta
