#include "Cowork/ReportMarkup.h"

#include <QString>
#include <QUrl>

#include <cmark.h>

#include <cstdlib>
#include <memory>
#include <system_error>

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
    const std::unique_ptr<char, decltype(&std::free)> rendered(
        cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_SAFE | CMARK_OPT_VALIDATE_UTF8), &std::free);
    if (!rendered) return "<pre class=\"code\">" + htmlEscaped(markdown) + "</pre>";
    return rendered.get();
}

}  // namespace corvanta::cowork
