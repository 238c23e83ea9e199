#pragma once

// Markup helpers of the run report: escaping, file links and the Markdown preview.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta::cowork {

// The text with "&", "<", ">", the double quote and the apostrophe replaced by "&amp;", "&lt;",
// "&gt;", "&quot;" and "&#39;" ("&" first, so "&lt;" in the text stays visible as "&lt;").
std::string htmlEscaped(std::string_view text);

// The absolute file:// URL of a path, percent-encoded (a relative path is taken from the current
// folder). Not escaped for HTML; callers escape it like any other attribute value.
std::string fileURLString(const std::filesystem::path& path);

// The Markdown rendered as an HTML fragment by CommonMark in safe mode: raw HTML in the source is
// omitted and links with javascript:, vbscript:, file: or data: (other than images) destinations
// are dropped, so nothing a model wrote can run in the page. When rendering fails, the source
// escaped in a `<pre class="code">` block.
std::string markdownToHTML(std::string_view markdown);

}  // namespace corvanta::cowork
