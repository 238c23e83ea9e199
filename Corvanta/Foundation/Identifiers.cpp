#include "Foundation/Identifiers.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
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

std::string secureRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const int chunk = static_cast<int>(std::min<std::size_t>(count - filled, INT_MAX));
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data() + filled), chunk) != 1) {
            throw std::runtime_error("the secure random generator failed");
        }
        filled += static_cast<std::size_t>(chunk);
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
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}
std::string sha256Hex(std::string_view bytes) {
    const std::string digest = sha256Digest(bytes);
    return toHex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size(), kLowerHex);
}
std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    return sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace corvanta
