#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Expected.h"

// Reading text files of unknown origin (files the user attaches or hands over): a bounded prefix
// of the file, decoded by a strict rule so that binary files are refused instead of being passed
// on as text. Safe on any thread.
namespace corvanta {

// The default cap on the bytes read from one text file.
inline constexpr std::size_t kDefaultTextFileMaxBytes = 1024 * 1024;

// The first `maxBytes` bytes of a regular file (all of it when it is smaller); `truncated` tells
// whether bytes were left unread. A missing file fails with ENOENT, a folder with EISDIR; the
// message names the path and the system's reason.
struct FilePrefix {
    std::string bytes;
    bool truncated = false;
};
Expected<FilePrefix> readFilePrefix(const std::filesystem::path& path, std::size_t maxBytes);

// Text bytes as UTF-8, by the first rule that applies:
// - a UTF-8 byte-order mark: the rest must be valid UTF-8 (the mark is dropped);
// - a UTF-16 byte-order mark (either byte order): the rest must be valid UTF-16;
// - valid UTF-8 as it is;
// in none of these may a NUL character occur (text files do not hold one, binary files do);
// - Latin-1 only when no byte is NUL and at least 95 % of the bytes are printable (tab, line
//   breaks, form feed, 0x20–0x7E and 0xA0–0xFF).
// nullopt otherwise. UTF-16 without a mark is not guessed at. With `cutShort` the bytes are a
// prefix of a longer text: a character cut in half at the end is dropped instead of refusing it.
//
// TextDecoding::lenient is for bytes the user means to be text, whatever they look like: NUL
// characters are accepted, bytes in neither a marked encoding nor UTF-8 are tried as UTF-16
// without a mark (little-endian, then big-endian; a text marked as UTF-16 that fails its reading
// is not tried again), and Latin-1 takes whatever is left, so the result is never nullopt.
enum class TextDecoding { strict, lenient };
std::optional<std::string> decodeTextBytes(std::string_view bytes, bool cutShort = false,
                                           TextDecoding rule = TextDecoding::strict);

// A decoded text file.
struct TextFileContents {
    std::string text;
    bool truncated = false;  // the file held more than the bytes read
};

struct TextFileOptions {
    // At most this many bytes are read; the text is decoded from that prefix.
    std::size_t maxBytes = kDefaultTextFileMaxBytes;
};

// readFilePrefix() and decodeTextBytes(): a read error fails with the reader's failure, bytes in
// no accepted encoding with errorNumber EILSEQ.
Expected<TextFileContents> readTextFile(const std::filesystem::path& path, const TextFileOptions& options = {});

// A rich-text bundle (a folder whose main text is "TXT.rtf"): the plain text of that file, its
// first `options.maxBytes` bytes read. Fails with ENOTDIR when `bundle` is not a folder, with the
// reader's failure when it has no readable TXT.rtf, and with EILSEQ when that file is not RTF.
Expected<TextFileContents> readRtfdText(const std::filesystem::path& bundle, const TextFileOptions& options = {});

}  // namespace corvanta
