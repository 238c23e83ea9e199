#pragma once

#include <string>
#include <vector>

namespace corvanta::testing {

// A PDF with one page per text, each page's text layer holding that text on one line of a wide
// page (room for about 5000 characters) in Helvetica (ASCII without parentheses or backslashes);
// an empty text gives a page without text.
inline std::string textPdf(const std::vector<std::string>& pages) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::size_t fontObject = 3 + 2 * pages.size();
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string stream = pages[i].empty() ? "" : "BT /F1 6 Tf 72 720 Td (" + pages[i] + ") Tj ET";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20000 792] /Contents " + std::to_string(4 + 2 * i) +
               " 0 R /Resources << /Font << /F1 " + std::to_string(fontObject) + " 0 R >> >> >>");
        object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace corvanta::testing
