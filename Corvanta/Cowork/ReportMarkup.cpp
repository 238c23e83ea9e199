#include "Cowork/ReportMarkup.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <system_error>
#include <utility>

#include "Foundation/DocumentText.h"

namespace corvanta::cowork {

std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string fileURLString(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    const QByteArray encoded =
        QUrl::fromLocalFile(QString::fromStdString(absolute.lexically_normal().string())).toEncoded();
    return encoded.toStdString();
}

std::string markdownToHTML(std::string_view markdown) {
    if (std::optional<std::string> rendered = commonMarkHtml(markdown)) return std::move(*rendered);
    return "<pre class=\"code\">" + htmlEscaped(markdown) + "</pre>";
}

}  // namespace corvanta::cowork
