#include "History/AttachmentIntake.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <cerrno>

#include "Foundation/AtomicFile.h"
#include "Foundation/DocumentText.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Text.h"
#include "Foundation/TextFiles.h"
#include "History/HistoryReply.h"
#include "Providers/ImageCompressor.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

std::string unsupported(bool isEnglish) { return isEnglish ? "Unsupported file." : "不支持的文件。"; }

std::string lowerExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A bounded read: the failure's message, or EILSEQ as code 2.
TextFileContents orThrow(Expected<TextFileContents> read, bool isEnglish) {
    if (read) return std::move(read).value();
    if (read.error().errorNumber == EILSEQ) throw AttachmentReadError(2, unsupported(isEnglish));
    throw AttachmentReadError(0, read.error().message);
}

std::string boundedBytes(const fs::path& file) {
    Expected<FilePrefix> prefix = readFilePrefix(file, kAttachmentTextMaxBytes);
    if (!prefix) throw AttachmentReadError(0, prefix.error().message);
    return std::move(prefix->bytes);
}

}  // namespace

std::vector<FilePickerFilter> attachmentPickerFilters(bool isEnglish) {
    std::vector<FilePickerFilter> filters = {
        {isEnglish ? "Images" : "图片", {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp", "*.webp", "*.tif", "*.tiff", "*.heic"}},
        {"PDF", {"*.pdf"}},
        {isEnglish ? "Plain text" : "纯文本", {"*.txt", "*.text", "*.md"}},
        {isEnglish ? "Rich text" : "富文本", {"*.rtf", "*.rtfd"}},
        {"HTML", {"*.html", "*.htm"}},
        {"JSON", {"*.json"}},
        {"CSV", {"*.csv"}},
    };
    FilePickerFilter all{isEnglish ? "All supported files" : "所有支持的文件", {}};
    for (const FilePickerFilter& filter : filters) all.patterns.insert(all.patterns.end(), filter.patterns.begin(), filter.patterns.end());
    filters.insert(filters.begin(), std::move(all));
    return filters;
}

bool isImageFileName(const fs::path& file) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(file.string()), QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QStringLiteral("image/"));
}

std::string readAttachmentText(const fs::path& file, std::size_t maxCharacters, bool isEnglish) {
    const std::string extension = lowerExtension(file);
    std::error_code error;
    if (fs::is_directory(file, error)) {
        // A rich-text bundle arrives as a folder; any other folder is no document.
        if (extension != "rtfd") throw AttachmentReadError(2, unsupported(isEnglish));
        TextFileOptions options;
        options.maxBytes = kAttachmentTextMaxBytes;
        Expected<TextFileContents> read = readRtfdText(file, options);
        if (!read) throw AttachmentReadError(0, read.error().message);
        return std::move(read->text);
    }
    if (extension == "pdf") {
        std::optional<std::string> text = pdfPlainText(file, maxCharacters);
        if (!text) throw AttachmentReadError(1, unsupported(isEnglish));
        return std::move(*text);
    }
    if (extension == "rtf" || extension == "rtfd") {
        try {
            return rtfPlainText(boundedBytes(file));
        } catch (const std::runtime_error& failure) {
            if (dynamic_cast<const AttachmentReadError*>(&failure) != nullptr) throw;
            throw AttachmentReadError(0, failure.what());
        }
    }
    if (extension == "html" || extension == "htm") {
        Expected<FilePrefix> prefix = readFilePrefix(file, kAttachmentTextMaxBytes);
        if (!prefix) throw AttachmentReadError(0, prefix.error().message);
        const std::optional<std::string> decoded = decodeTextBytes(prefix->bytes, prefix->truncated);
        if (!decoded) throw AttachmentReadError(2, unsupported(isEnglish));
        try {
            return htmlPlainText(*decoded);
        } catch (const std::runtime_error& failure) {
            throw AttachmentReadError(0, failure.what());
        }
    }
    TextFileOptions options;
    options.maxBytes = kAttachmentTextMaxBytes;
    return orThrow(readTextFile(file, options), isEnglish).text;
}

AttachmentIntakeResult importAttachment(const fs::path& file, std::size_t maxCharacters, bool isEnglish) {
    const std::string fileName = file.filename().string();
    std::error_code error;
    if (!fs::is_directory(file, error) && isImageFileName(file)) {
        const std::uintmax_t size = fs::file_size(file, error);
        if (!error && size > kAttachmentImageMaxFileBytes)
            return {std::nullopt, isEnglish ? "The image is too large." : "图片文件过大。"};
        Expected<std::string> bytes = readFile(file);
        if (!bytes) return {std::nullopt, bytes.error().message};
        std::string data = std::move(bytes).value();
        if (imagePixelSize(data)) {
            data = compressImageData(data, kAttachmentMaxBytes, kAttachmentMaxPixelSize, kAttachmentJpegQuality);
        }
        return {HistoryAttachment{std::move(data), fileName, std::nullopt}, std::nullopt};
    }
    std::string text;
    try {
        text = readAttachmentText(file, maxCharacters, isEnglish);
    } catch (const AttachmentReadError& failure) {
        return {std::nullopt, failure.what()};
    }
    const std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return {std::nullopt, isEnglish ? "File is empty." : "文件内容为空。"};
    return {HistoryAttachment{std::nullopt, fileName, truncatedFileText(trimmed, maxCharacters, isEnglish)}, std::nullopt};
}

}  // namespace corvanta
