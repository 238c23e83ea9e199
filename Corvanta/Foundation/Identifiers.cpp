#include "Foundation/Identifiers.h"

#include <QCryptographicHash>

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace corvanta {

namespace {

constexpr std::string_view kUpperHex = "0123456789ABCDEF";
constexpr std::string_view kLowerHex = "0123456789abcdef";

std::string toHex(const unsigned char* bytes, std::size_t count, std::string_view digits) {
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

bool isHyphenPosition(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

constexpr std::size_t kUuidTextLength = 36;

std::string formatUuid(const std::string& bytes) {
    const std::string hex = toHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kUpperHex);
    std::string text;
    text.reserve(kUuidTextLength);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (isHyphenPosition(text.size())) text += '-';
        text += hex[i];
    }
    return text;
}

}  // namespace

// The kernel's generator: it waits only until it has been seeded once at boot, and asking it
// loads no crypto library (which would stay resident for the whole session).
std::string secureRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the secure random generator failed");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string makeUuid() {
    std::string bytes = secureRandomBytes(16);
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);  // RFC 4122 variant
    return formatUuid(bytes);
}

std::optional<std::string> parseUuid(std::string_view text) {
    if (text.size() != kUuidTextLength) return std::nullopt;
    std::string canonical(text);
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        char& c = canonical[i];
        if (isHyphenPosition(i)) {
            if (c != '-') return std::nullopt;
        } else if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return std::nullopt;
        }
    }
    return canonical;
}


std::string sha256Digest(std::string_view bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256);
    return digest.toStdString();
}
std::string sha256Hex(std::string_view bytes) {
    const std::string digest = sha256Digest(bytes);
    return toHex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size(), kLowerHex);
}
std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    return sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace corvanta
