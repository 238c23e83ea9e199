#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Expected.h"
#include "Immersive/ImmersiveModel.h"

// Turning a chosen file or a pasted image into the mini chat's pending attachment. Blocking (file
// reads, PDF extraction, image reduction): call these on a worker thread.
namespace corvanta::immersive {

// Image files above this size are refused instead of being read.
inline constexpr std::size_t kMaxImageFileBytes = 50 * 1024 * 1024;
// At most this many bytes of a text document are read: far more than the characters kept.
inline constexpr std::size_t kMaxDocumentPrefixBytes = 1024 * 1024;

// Whether the file name's extension (any case) names an image type.
bool hasImageExtension(const std::filesystem::path& path);

// The image reduced for the chat (at most 1,000,000 bytes and 1280 pixels, JPEG 0.72); bytes that
// do not decode, or already fit, come back unchanged.
std::string reducedForChat(std::string_view imageData);

// The attachment for a chosen file, labelled with its file name: an image file's bytes reduced for
// the chat, or a document's text (PDF, RTF, HTML, else a text file in UTF-8, UTF-16 with a mark, or
// Latin-1), trimmed and cut to kMaxFileCharacters with the truncation note. The failure's message is
// the text to show: "File is empty.", "Unsupported file.", "File is too large." or the reason the
// file could not be read.
Expected<ImmersiveAttachment> readAttachmentFile(const std::filesystem::path& path, bool isEnglish);

// The bytes of an image file named by a pasted URI list (text/uri-list): only a local "file:" URL
// whose extension names an image, read up to kMaxImageFileBytes. nullopt for anything else (web
// URLs are never fetched), so the paste stays a text paste.
std::optional<std::string> pastedImageFileBytes(std::string_view uriList);

}  // namespace corvanta::immersive
