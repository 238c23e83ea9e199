#pragma once

// Office document types of a Vodiro task and the Markdown skeleton the run writes to output.md
// for each, so that the model fills a known structure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::cowork {

class CoworkTools;

enum class OfficeDocType { report, paper, ppt, blog, plan, email, minutes, generic };

// The case name: "report", "paper", "ppt", "blog", "plan", "email", "minutes", "generic".
std::string_view officeDocTypeName(OfficeDocType type);

// The document type a task asks for, by fixed keyword groups tested in the order ppt, paper, blog,
// report, plan, email, minutes (English words in the lower-cased text, Chinese ones as written);
// `generic` for another writing task; nullopt for a blank text or a task that writes nothing.
std::optional<OfficeDocType> detectOfficeDocType(std::string_view text);

// The Markdown skeleton of a type, English or Chinese (no trailing line break).
std::string_view officeTemplate(OfficeDocType type, bool isEnglish);

// Prepares output.md at the workspace root and returns its path: the template is written only
// where output.md is absent or holds nothing but white space; an existing file with content (or
// one that cannot be read) is left untouched. A failed write is ignored (the path still comes
// back, as the deliverable checks treat a missing file like any other weak one).
std::optional<std::filesystem::path> prepareOfficeTemplate(OfficeDocType type, const std::filesystem::path& workspace,
                                                           bool isEnglish, const CoworkTools& tools);

}  // namespace corvanta::cowork
