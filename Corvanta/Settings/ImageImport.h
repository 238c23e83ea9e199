#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading an image the user picked for a settings page. Blocking: run on a worker thread.
namespace corvanta {

// The largest picked file a page reads (32 MiB).
inline constexpr std::size_t kImageImportLimit = 32u * 1024u * 1024u;

// The whole file when it is a regular file (followed through links) of at most `limit` bytes;
// nullopt for anything else: a missing file, a folder, a pipe or device (never opened in a way
// that could block), an unreadable or larger file.
std::optional<std::string> readImportedFile(const std::filesystem::path& file, std::size_t limit = kImageImportLimit);

// Whether the bytes decode as an image within a bounded allocation.
bool decodesAsImage(std::string_view bytes);

}  // namespace corvanta
