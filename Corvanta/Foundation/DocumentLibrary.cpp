// The document readers built into libcorvanta_documents.so (Foundation/DocumentLibrary.h): the
// parts of the document text readers that need libxml2, poppler and cmark. Uses nothing of the
// program it is loaded into.
#include "Foundation/DocumentLibrary.h"

#include <cmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace corvanta {

namespace {

// ---- HTML ----

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

bool isBlockElement(std::string_view name) {
    return isOneOf(name, {"p",  "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "tr",
                          "table", "blockquote", "pre", "section", "article", "header", "footer", "hr",
                          "dl", "dt", "dd", "address", "figure", "figcaption", "main", "nav", "aside"});
}

class HtmlTextWriter {
public:
    void visit(xmlNode* node, bool preformatted) {
        for (xmlNode* child = node; child != nullptr; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                appendText(reinterpret_cast<const char*>(child->content), preformatted);
            } else if (child->type == XML_ELEMENT_NODE) {
                visitElement(child, preformatted);
            }
        }
    }

    std::string finish() {
        while (!text_.empty() && (text_.back() == '\n' || text_.back() == ' ')) text_.pop_back();
        return text_;
    }

private:
    void visitElement(xmlNode* element, bool preformatted) {
        const std::string_view name = reinterpret_cast<const char*>(element->name);
        if (isOneOf(name, {"script", "style", "head", "noscript", "template"})) return;
        if (name == "br") {
            newLine();
            return;
        }
        const bool block = isBlockElement(name);
        if (block) endLine();
        if (name == "li") text_ += "\u2022 ";
        if (name == "td" || name == "th") {
            if (!text_.empty() && text_.back() != '\n') text_ += '\t';
        }
        visit(element->children, preformatted || name == "pre");
        if (block) endLine();
    }

    void appendText(const char* content, bool preformatted) {
        if (content == nullptr) return;
        if (preformatted) {
            text_ += content;
            return;
        }
        for (const char* c = content; *c != '\0'; ++c) {
            if (std::isspace(static_cast<unsigned char>(*c))) {
                if (!text_.empty() && text_.back() != ' ' && text_.back() != '\n' && text_.back() != '\t') text_ += ' ';
            } else {
                text_ += *c;
            }
        }
    }

    void newLine() {
        while (!text_.empty() && text_.back() == ' ') text_.pop_back();
        text_ += '\n';
    }

    void endLine() {
        if (!text_.empty() && text_.back() != '\n') newLine();
    }

    std::string text_;
};

std::string htmlPlainText(std::string_view bytes) {
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", options), xmlFreeDoc);
    if (!document) throw std::runtime_error("The HTML document could not be read.");
    HtmlTextWriter writer;
    writer.visit(xmlDocGetRootElement(document.get()), false);
    return writer.finish();
}

std::optional<std::string> pdfPlainText(const std::filesystem::path& file,
                                        const std::function<bool(const std::string&)>& enough) {
    // A file that is no PDF is an ordinary outcome here, not worth poppler's diagnostics.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
    if (!document || document->is_locked()) return std::nullopt;
    std::string text;
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        if (utf8.empty()) continue;
        text.append(utf8.begin(), utf8.end());
        text += '\n';
        if (enough && enough(text)) break;
    }
    return text;
}

std::optional<std::string> commonMarkHtml(std::string_view markdown) {
    const std::unique_ptr<char, decltype(&std::free)> rendered(
        cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_SAFE | CMARK_OPT_VALIDATE_UTF8), &std::free);
    if (!rendered) return std::nullopt;
    return std::string(rendered.get());
}

}  // namespace

}  // namespace corvanta

extern "C" const corvanta::DocumentLibrary* corvanta_document_library() {
    static const corvanta::DocumentLibrary library{&corvanta::htmlPlainText, &corvanta::pdfPlainText,
                                                   &corvanta::commonMarkHtml};
    return &library;
}
