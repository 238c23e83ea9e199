#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The largest persona source file that is read at all; a bigger one is refused as an unsupported
// file before any byte is read.
inline constexpr std::uintmax_t kMaxRoleSourceFileBytes = 20u * 1024u * 1024u;

// The file name patterns the persona file picker offers.
inline constexpr std::array<std::string_view, 11> kRoleSourceFilePatterns = {
    "*.txt", "*.text", "*.md", "*.markdown", "*.json", "*.csv", "*.rtf", "*.rtfd", "*.html", "*.htm", "*.pdf"};

// The whole content of a regular file of at most `maxBytes` bytes. nullopt when the file is larger
// (checked before and while reading, so a file growing meanwhile is refused too). Read by
// readFilePrefix(); throws std::runtime_error with its message when the file cannot be read (a
// folder or anything but a regular file included).
std::optional<std::string> readFileUpTo(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Plain text bytes as UTF-8: valid UTF-8 as it is (without a leading byte-order mark); else UTF-16
// by its byte-order mark, or without one little-endian and then big-endian (an odd length or an
// unpaired surrogate fails that reading); else Latin-1, which takes any bytes. This is
// decodeTextBytes() with TextDecoding::lenient.
std::string decodeRoleSourceBytes(std::string_view bytes);

// The text of a persona source file, chosen by its extension (any letter case):
//   pdf                 the text of each page that has one, each followed by a line feed;
//   rtf, html, htm      the document's plain text (a parse failure is passed on);
//   rtfd                the bundle folder's TXT.rtf read as RTF (readRtfdText());
//   anything else       the bytes decoded by decodeRoleSourceBytes().
// Throws CloneServiceError::unsupportedFile() for a file above kMaxRoleSourceFileBytes, a PDF that
// does not open, or a bundle without its text; other failures pass on their own exceptions.
// Blocking: call it on a worker.
std::string readRoleSourceText(const std::filesystem::path& file);

}  // namespace corvanta
