#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The document readers that need large libraries (libxml2's HTML parser, poppler, cmark), built
// into libcorvanta_documents.so and loaded on the first document that needs them
// (Foundation/LoadableModule.h). DocumentText.h is their interface for everyone else.
struct DocumentLibrary {
    // As htmlPlainText(): throws std::runtime_error when the bytes do not parse as HTML.
    std::string (*htmlPlainText)(std::string_view bytes);
    // As pdfPlainText(), asking `enough` (when set) after each page with text whether the text read
    // so far suffices; reading stops at the first yes.
    std::optional<std::string> (*pdfPlainText)(const std::filesystem::path& file,
                                               const std::function<bool(const std::string&)>& enough);
    // As commonMarkHtml().
    std::optional<std::string> (*commonMarkHtml)(std::string_view markdown);
};

}  // namespace corvanta

// The entry point of libcorvanta_documents.so.
extern "C" const corvanta::DocumentLibrary* corvanta_document_library();
