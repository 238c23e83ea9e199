#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

// `count` bytes from OpenSSL's cryptographically secure generator. Throws std::runtime_error when
// the generator cannot deliver (it is never silently replaced by a weaker source).
std::string secureRandomBytes(std::size_t count);

// A new random (version 4, RFC 4122 variant) UUID in its canonical upper-case text form,
// e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". Throws like secureRandomBytes().
std::string makeUuid();

// Reads a UUID text (8-4-4-4-12 hexadecimal digits, either case) and returns its canonical
// upper-case form; nullopt for anything else (wrong length, braces, missing or misplaced hyphens,
// non-hexadecimal digits). Any version is accepted.
std::optional<std::string> parseUuid(std::string_view text);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits. Throws std::runtime_error only when
// OpenSSL cannot set up the digest (out of memory).
std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(std::span<const std::uint8_t> bytes);
// The raw 32-byte SHA-256 digest of the bytes. Throws like sha256Hex().
std::string sha256Digest(std::string_view bytes);

}  // namespace corvanta
