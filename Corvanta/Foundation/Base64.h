#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /", "=" padding). Bytes travel as std::string.
namespace corvanta {

// Encodes bytes as Base64 with padding and without line breaks.
std::string base64Encode(std::string_view bytes);

// The URL-safe alphabet of RFC 4648 ("-" for "+", "_" for "/") without "=" padding, as used in
// URLs and PKCE proofs.
std::string base64UrlEncode(std::string_view bytes);

// Strict decoding: the text must consist of alphabet characters only, its length a multiple of
// four, with at most two "=" at the very end. Anything else (white space, a line break, a URL-safe
// "-" or "_", a misplaced "=") gives nullopt. The empty text decodes to zero bytes.
std::optional<std::string> base64Decode(std::string_view text);

// Lenient decoding, the "ignore unknown characters" form: every byte outside the alphabet is
// skipped (white space, line breaks, "=" padding wherever it stands), and what remains is decoded
// with missing padding implied. Fails only when the remaining characters cannot form whole bytes
// (one character left over after the last complete group of four). Text with no alphabet
// characters at all decodes to zero bytes.
std::optional<std::string> base64DecodeLenient(std::string_view text);

}  // namespace corvanta
