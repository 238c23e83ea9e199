#include "Learning/RoleSourceText.h"

#include <unicode/ustring.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Foundation/DocumentText.h"
#include "Foundation/Text.h"
#include "Learning/CloneService.h"

namespace corvanta {

namespace {

enum class Endian { little, big };

// UTF-16 bytes to UTF-8 through ICU; nullopt for an odd length or an unpaired surrogate.
std::optional<std::string> decodeUtf16(std::string_view bytes, Endian endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::vector<UChar> units(bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<UChar>(endian == Endian::little ? first | (second << 8) : (first << 8) | second);
    }
    if (units.empty()) return std::string();
    const auto length = static_cast<int32_t>(units.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // u_strToUTF8 refuses unpaired surrogates with U_INVALID_CHAR_FOUND.
    u_strToUTF8(nullptr, 0, &needed, units.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string text(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(text.data(), needed, nullptr, units.data(), length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

std::string decodeLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::string boundedBytes(const std::filesystem::path& file) {
    std::optional<std::string> bytes = readFileUpTo(file, kMaxRoleSourceFileBytes);
    if (!bytes) throw CloneServiceError::unsupportedFile();
    return std::move(*bytes);
}

}  // namespace

std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) throw std::runtime_error("The file is a folder.");
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > maxBytes) return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("The file could not be opened.");
    std::string bytes;
    char buffer[64 * 1024];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        const std::streamsize got = stream.gcount();
        if (got <= 0) break;
        if (bytes.size() + static_cast<std::uintmax_t>(got) > maxBytes) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (stream.bad()) throw std::runtime_error("The file could not be read.");
    return bytes;
}

std::string decodeRoleSourceBytes(std::string_view bytes) {
    if (text::isValidUtf8(bytes)) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        return std::string(bytes);
    }
    if (bytes.starts_with("\xFF\xFE")) {
        if (auto text = decodeUtf16(bytes.substr(2), Endian::little)) return std::move(*text);
    } else if (bytes.starts_with("\xFE\xFF")) {
        if (auto text = decodeUtf16(bytes.substr(2), Endian::big)) return std::move(*text);
    } else {
        if (auto text = decodeUtf16(bytes, Endian::little)) return std::move(*text);
        if (auto text = decodeUtf16(bytes, Endian::big)) return std::move(*text);
    }
    return decodeLatin1(bytes);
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
        const std::filesystem::path inner = file / "TXT.rtf";
        std::error_code error;
        if (!std::filesystem::is_regular_file(inner, error)) {
            throw CloneServiceError::unsupportedFile();
        }
        return rtfPlainText(boundedBytes(inner));
    }
    if (extension == ".rtf") return rtfPlainText(boundedBytes(file));
    if (extension == ".html" || extension == ".htm") return htmlPlainText(boundedBytes(file));
    return decodeRoleSourceBytes(boundedBytes(file));
}

}  // namespace corvanta
