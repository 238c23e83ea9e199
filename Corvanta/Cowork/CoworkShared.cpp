#include "Cowork/CoworkShared.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/Text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace corvanta::cowork {

const std::set<std::string, std::less<>>& imageExtensions() {
    static const std::set<std::string, std::less<>> extensions = {
        "png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tiff", "tif", "svg", "avif"};
    return extensions;
}

std::string CoworkError::description(Kind kind, std::string_view action) {
    switch (kind) {
        case Kind::unsupportedAction:
            return "Unsupported tool action: " + std::string(action);
        case Kind::emptyTask:
            return "No task provided.";
        case Kind::invalidResponse:
            return "Vodiro returned an invalid response.";
        case Kind::invalidPath:
            return "Invalid file path provided.";
        case Kind::invalidWorkspace:
            return "Vodiro workspace is invalid or inaccessible. Please reselect the folder to grant permission.";
        case Kind::pathOutsideWorkspace:
            return "File path is outside the Vodiro workspace.";
        case Kind::outputUnavailable:
            return "Vodiro did not produce a response.";
        case Kind::unsupportedImageInput:
            return "Vodiro model did not understand the image.";
    }
    return "Vodiro did not produce a response.";
}

CoworkError::CoworkError(Kind kind, std::string action)
    : std::runtime_error(description(kind, action)), kind_(kind), action_(std::move(action)) {}

std::string truncatedText(std::string_view text, std::size_t limit) {
    if (text::graphemeCount(text) <= limit) return std::string(text);
    return text::graphemePrefix(text, limit) + "... (truncated)";
}

std::string cleanPathArgument(std::string_view text) {
    std::string value = text::trimmed(text);
    if (value.empty()) return value;
    for (const char quote : {'"', '\'', '`'}) {
        if (value.front() == quote && value.back() == quote) {
            value = value.size() >= 2 ? text::trimmed(std::string_view(value).substr(1, value.size() - 2)) : std::string();
            break;
        }
    }
    std::string cleaned;
    cleaned.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '/') {
            cleaned += '/';
            ++i;
        } else {
            cleaned += value[i];
        }
    }
    return cleaned;
}

std::optional<std::string> sanitizedFileName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    std::string value = text::trimmed(*name);
    if (value.empty()) return std::nullopt;
    for (char& c : value) {
        if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    return value;
}

namespace {

std::string numberText(double number) {
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
        return std::to_string(static_cast<long long>(number));
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<std::string> trimmedStringValue(const nlohmann::json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) {
        std::string text = text::trimmed(value->get_ref<const std::string&>());
        if (text.empty()) return std::nullopt;
        return text;
    }
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    if (value->is_number_integer()) return numberText(static_cast<double>(value->get<std::int64_t>()));
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_float()) return numberText(value->get<double>());
    return std::nullopt;
}

void writeTextFile(std::string_view text, const std::filesystem::path& file) {
    const auto parent = file.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    const auto written = writeFileAtomically(file, text);
    if (!written) {
        throw std::filesystem::filesystem_error(written.error().message, file,
                                                std::error_code(written.error().errorNumber, std::generic_category()));
    }
}

}  // namespace corvanta::cowork
