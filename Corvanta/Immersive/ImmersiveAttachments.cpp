#include "Immersive/ImmersiveAttachments.h"

#include <QMimeDatabase>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "Foundation/DocumentText.h"
#include "Foundation/Text.h"
#include "Foundation/TextFiles.h"
#include "Immersive/ImmersiveTurns.h"
#include "Providers/ImageCompressor.h"

namespace corvanta::immersive {

namespace fs = std::filesystem;

namespace {

Failure shown(std::string message) { return Failure{std::move(message), 0}; }

std::string lowerExtension(const fs::path& path) {
    std::string extension = text::lowercased(path.extension().string());
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return extension;
}

// A regular file's size, refusing anything else and files above `cap`.
Expected<std::uintmax_t> boundedSize(const fs::path& path, std::size_t cap, bool e) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error) return Failure{path.string() + ": " + error.message(), error.value()};
    if (!fs::is_regular_file(status)) return shown(Texts::unsupportedFile(e));
    const auto size = fs::file_size(path, error);
    if (error) return Failure{path.string() + ": " + error.message(), error.value()};
    if (size > cap) return shown(Texts::fileTooLarge(e));
    return size;
}

Expected<ImmersiveAttachment> imageAttachment(const fs::path& path, bool e) {
    if (auto size = boundedSize(path, kMaxImageFileBytes, e); !size) return size.error();
    auto bytes = readFilePrefix(path, kMaxImageFileBytes);
    if (!bytes) return bytes.error();
    if (bytes->truncated) return shown(Texts::fileTooLarge(e));
    return ImmersiveAttachment{reducedForChat(bytes->bytes), path.filename().string(), std::nullopt};
}

// The characters Windows-1252 puts at 0x80-0x9F (0: unassigned, kept as the Latin-1 control).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Text decoded byte for byte (as Latin-1) from a single-byte file: the bytes 0x80-0x9F are
// Windows-1252's quotes, dashes and symbols, which is what such files mean by them.
std::string withWindows1252Punctuation(const std::string& latin1Decoded) {
    QString text = QString::fromStdString(latin1Decoded);
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80 && unit <= 0x9F && kWindows1252High[unit - 0x80] != 0) c = QChar(kWindows1252High[unit - 0x80]);
    }
    return text.toStdString();
}

// The document's text and whether more of it was left unread.
Expected<TextFileContents> documentText(const fs::path& path, bool e) {
    const std::string extension = lowerExtension(path);
    if (extension == "pdf") {
        if (auto size = boundedSize(path, kMaxImageFileBytes * 4, e); !size) return size.error();
        auto text = pdfPlainText(path, kMaxFileCharacters);  // stops once the chat's cut is reached
        if (!text) return shown(Texts::unsupportedFile(e));
        return TextFileContents{std::move(*text), false};
    }
    if (extension == "rtfd") {
        auto bundle = readRtfdText(path, TextFileOptions{kMaxDocumentPrefixBytes});
        if (!bundle) return bundle.error().errorNumber == EILSEQ ? shown(Texts::unsupportedFile(e)) : bundle.error();
        return bundle;
    }
    auto prefix = readFilePrefix(path, kMaxDocumentPrefixBytes);
    if (!prefix) {
        if (prefix.error().errorNumber == EISDIR) return shown(Texts::unsupportedFile(e));
        return prefix.error();
    }
    try {
        if (extension == "rtf") return TextFileContents{rtfPlainText(prefix->bytes), prefix->truncated};
        if (extension == "html" || extension == "htm") {
            return TextFileContents{htmlPlainText(prefix->bytes), prefix->truncated};
        }
    } catch (const std::exception&) {
        return shown(Texts::unsupportedFile(e));
    }
    auto decoded = decodeTextBytes(prefix->bytes, prefix->truncated);
    if (!decoded) return shown(Texts::unsupportedFile(e));
    // Bytes that were neither UTF-8 nor marked UTF-16 were read as single-byte text.
    const bool singleByte = !text::isValidUtf8(prefix->bytes) && !prefix->bytes.starts_with("\xFF\xFE") &&
                            !prefix->bytes.starts_with("\xFE\xFF");
    if (singleByte) *decoded = withWindows1252Punctuation(*decoded);
    return TextFileContents{std::move(*decoded), prefix->truncated};
}

}  // namespace

bool hasImageExtension(const fs::path& path) {
    const std::string extension = lowerExtension(path);
    if (extension.empty()) return false;
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("file.") + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QStringLiteral("image/"));
}

std::string reducedForChat(std::string_view imageData) {
    return compressImageData(imageData, kAttachmentMaxBytes, kAttachmentMaxPixelSize, kAttachmentJpegQuality);
}

Expected<ImmersiveAttachment> readAttachmentFile(const fs::path& path, bool e) {
    if (hasImageExtension(path)) return imageAttachment(path, e);
    auto document = documentText(path, e);
    if (!document) return document.error();
    const std::string trimmedText = text::trimmed(document->text);
    if (trimmedText.empty()) return shown(Texts::fileEmpty(e));
    std::string kept = truncateAttachmentText(trimmedText, e);
    // More of the file was left unread: it is cut even when the part read fits.
    if (document->truncated && kept.size() == trimmedText.size()) kept += truncationNote(e);
    return ImmersiveAttachment{std::nullopt, path.filename().string(), std::move(kept)};
}

std::optional<std::string> pastedImageFileBytes(std::string_view uriList) {
    // The first entry of the list that is not a comment.
    std::string first;
    for (std::size_t start = 0; start <= uriList.size();) {
        std::size_t end = uriList.find('\n', start);
        if (end == std::string_view::npos) end = uriList.size();
        const std::string line = text::trimmed(uriList.substr(start, end - start));
        if (!line.empty() && line.front() != '#') {
            first = line;
            break;
        }
        start = end + 1;
    }
    if (first.empty()) return std::nullopt;
    const QUrl url(QString::fromStdString(first), QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QStringLiteral("localhost"))) {
        return std::nullopt;
    }
    const fs::path path = url.toLocalFile().toStdString();
    if (!hasImageExtension(path)) return std::nullopt;
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxImageFileBytes || error) return std::nullopt;
    auto bytes = readFilePrefix(path, kMaxImageFileBytes);
    if (!bytes || bytes->truncated) return std::nullopt;
    return std::move(bytes->bytes);
}

}  // namespace corvanta::immersive
