#pragma once

// Plain text out of documents for the Markdown conversion: HTML (libxml2's parser, which never
// fetches anything), RTF (a small reader of the text, its paragraphs, tabs and special characters)
// and PDF text layers (poppler); and Markdown to HTML (cmark). The libraries load with the first
// HTML, PDF or Markdown read (Foundation/DocumentLibrary.h), not at start-up.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The visible text of an HTML document read as UTF-8: scripts, styles and the head left out,
// white space collapsed outside <pre>, block elements and <br> ending lines, list items marked
// with "•". Throws std::runtime_error when the bytes do not parse as HTML.
std::string htmlPlainText(std::string_view bytes);

// The text of an RTF document: paragraphs and line breaks as line feeds, tabs, \uN and \'hh
// characters (Windows-1252), the named quotes and dashes; font, colour and style tables, pictures,
// field instructions and other ignorable groups left out. Throws std::runtime_error when the
// bytes are not RTF.
std::string rtfPlainText(std::string_view bytes);

// The text of each PDF page that has one, each followed by a line feed; nullopt when the file does
// not open as a PDF (or is locked). With `maxCharacters`, the pages after the first one at which
// the text read so far, trimmed of white space at both ends, holds more than that many characters
// are not read: a caller that trims the text and cuts it to `maxCharacters` gets what it would
// get from the whole document.
std::optional<std::string> pdfPlainText(const std::filesystem::path& file,
                                        std::optional<std::size_t> maxCharacters = std::nullopt);

// CommonMark rendered to an HTML fragment, raw HTML and unsafe links left out; nullopt when it
// cannot be rendered.
std::optional<std::string> commonMarkHtml(std::string_view markdown);

}  // namespace corvanta
