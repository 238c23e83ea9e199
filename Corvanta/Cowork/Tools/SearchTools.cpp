#include "Cowork/Tools/SearchTools.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/TextLines.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <sys/stat.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 7> kRootKeys = {"path", "dir", "directory", "target_dir", "targetDir", "folder", "root"};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A search text prepared once for all files.
struct Needle {
    std::string text;
    bool ascii = false;
    std::string asciiLower;

    explicit Needle(std::string value) : text(std::move(value)), ascii(isAscii(text)), asciiLower(asciiLowercased(text)) {}
};

// A file's decoded text with what case-insensitive searches in its lines need. ASCII text is
// lower-cased once and searched byte by byte; other text goes through full case folding per line.
class SearchableText {
public:
    explicit SearchableText(std::string text) : text_(std::move(text)), ascii_(isAscii(text_)) {
        if (ascii_) lower_ = asciiLowercased(text_);
    }

    std::string_view text() const { return text_; }

    bool contains(std::string_view part, const Needle& needle, bool caseSensitive) const {
        if (caseSensitive) return part.find(needle.text) != std::string_view::npos;
        if (ascii_ && needle.ascii) {
            const std::size_t offset = static_cast<std::size_t>(part.data() - text_.data());
            return std::string_view(lower_).substr(offset, part.size()).find(needle.asciiLower) != std::string_view::npos;
        }
        return text::containsIgnoringCase(part, needle.text);
    }

private:
    std::string text_;
    bool ascii_;
    std::string lower_;
};

// The decoded text of a searchable file: a regular file (after following a link that stays inside
// the workspace) of at most kMaxSearchFileBytes; nullopt for anything else or a read failure.
std::optional<SearchableText> loadSearchable(const fs::path& file, const fs::path& workspace) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) {
        if (!isInsideWorkspace(file, workspace) || ::stat(file.c_str(), &info) != 0) return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxSearchFileBytes) return std::nullopt;
    Expected<std::string> bytes = readFile(file);
    if (!bytes) return std::nullopt;
    return SearchableText(text::decodeUtf8Lossy(*bytes));
}

bool isWordCharacter(std::int32_t codePoint) {
    if (codePoint < 0) return false;
    return (U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::optional<std::string> filePattern(const ToolArgs& arguments) {
    return stringValue(firstPresent(arguments, {"file_pattern", "pattern"}));
}

}  // namespace

std::vector<fs::path> collectSearchFiles(const fs::path& root, const std::optional<std::string>& pattern) {
    if (!itemExists(root)) return {};
    const std::string wildcard = pattern ? text::trimmed(*pattern) : std::string();
    const auto passes = [&](const fs::path& file) {
        return wildcard.empty() || wildcardMatches(file.filename().string(), wildcard);
    };
    if (!isFolder(root)) return passes(root) ? std::vector<fs::path>{root} : std::vector<fs::path>{};
    std::vector<fs::path> files;
    walkFolder(root, true, [&](const WalkEntry& entry) {
        if (!entry.isDirectory && passes(entry.path)) files.push_back(entry.path);
        return true;
    });
    return files;
}

std::string grepSearch(const std::string& query, const fs::path& root, const fs::path& workspace, bool caseSensitive,
                       const std::optional<std::string>& pattern) {
    const Needle needle(query);
    std::vector<std::string> results;
    for (const fs::path& file : collectSearchFiles(root, pattern)) {
        if (results.size() >= kMaxGrepLines) break;
        const std::optional<SearchableText> content = loadSearchable(file, workspace);
        if (!content || !content->contains(content->text(), needle, caseSensitive)) continue;
        const std::string display = workspaceRelativePath(file, workspace);
        forEachLine(content->text(), false, [&](std::string_view line, std::size_t number) {
            if (content->contains(line, needle, caseSensitive)) {
                results.push_back(display + ":" + std::to_string(number) + ": " +
                                  truncatedText(text::trimmed(line), kMaxGrepLineChars));
            }
            return results.size() < kMaxGrepLines;
        });
    }
    if (results.empty()) return "No matches.";
    std::string joined;
    for (std::size_t i = 0; i < results.size(); ++i) joined += (i > 0 ? "\n" : "") + results[i];
    return joined;
}

std::vector<std::string> searchTerms(const std::string& query) {
    const std::string trimmedQuery = text::trimmed(query);
    std::vector<std::string> terms;
    std::string current;
    text::forEachCodePoint(trimmedQuery, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        if (isWordCharacter(codePoint)) {
            current.append(trimmedQuery, start, end - start);
        } else if (!current.empty()) {
            terms.push_back(std::move(current));
            current.clear();
        }
    });
    if (!current.empty()) terms.push_back(std::move(current));
    return terms;
}

std::string formatSearchHit(const WorkspaceSearchHit& hit, const fs::path& workspace) {
    const std::string display = workspaceRelativePath(hit.file, workspace);
    const std::string score = "(score " + std::to_string(hit.score) + ")";
    if (hit.line && hit.snippet) return display + ":" + std::to_string(*hit.line) + ": " + *hit.snippet + " " + score;
    return display + ": " + score;
}

std::string workspaceSearch(const std::string& query, const fs::path& root, const fs::path& workspace,
                            const std::optional<std::string>& pattern) {
    const std::vector<std::string> terms = searchTerms(query);
    if (terms.empty()) return "No matches.";
    std::vector<Needle> needles;
    std::vector<std::string> lowerTerms;
    for (const std::string& term : terms) {
        needles.emplace_back(term);
        lowerTerms.push_back(text::lowercased(term));
    }

    std::vector<WorkspaceSearchHit> hits;
    for (const fs::path& file : collectSearchFiles(root, pattern)) {
        const std::optional<SearchableText> content = loadSearchable(file, workspace);
        if (!content) continue;
        WorkspaceSearchHit hit{file, 0, std::nullopt, std::nullopt};
        const std::string name = text::lowercased(file.filename().string());
        for (const std::string& term : lowerTerms) {
            if (name.find(term) != std::string::npos) hit.score += kNameMatchScore;
        }
        const bool anyTermInText = std::any_of(needles.begin(), needles.end(), [&](const Needle& needle) {
            return content->contains(content->text(), needle, false);
        });
        if (anyTermInText) {
            forEachLine(content->text(), true, [&](std::string_view line, std::size_t number) {
                for (const Needle& needle : needles) {
                    if (!content->contains(line, needle, false)) continue;
                    ++hit.score;
                    if (!hit.line) {
                        hit.line = number;
                        hit.snippet = truncatedText(text::trimmed(line), kMaxSnippetChars);
                    }
                }
                return hit.score < kScoreEnoughToStop;
            });
        }
        if (hit.score > 0) hits.push_back(std::move(hit));
    }
    if (hits.empty()) return "No matches.";
    std::sort(hits.begin(), hits.end(), [](const WorkspaceSearchHit& a, const WorkspaceSearchHit& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.file.string() < b.file.string();
    });
    std::string joined;
    for (std::size_t i = 0; i < hits.size() && i < kMaxSearchHits; ++i) {
        joined += (i > 0 ? "\n" : "") + formatSearchHit(hits[i], workspace);
    }
    return joined;
}

ToolResult grepSearchTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> query = stringValue(firstPresent(arguments, {"query"}));
    if (!query) return errorResult("Missing query.");
    const fs::path root =
        resolvePathArgument(firstStringArgument(arguments, kRootKeys).value_or(workspace.string()), workspace);
    const bool caseSensitive = boolArgument(firstPresent(arguments, {"case_sensitive", "caseSensitive"}), false);
    return ToolResult{grepSearch(*query, root, workspace, caseSensitive, filePattern(arguments)), {}};
}

ToolResult workspaceSearchTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> query = firstStringArgument(arguments, {"query", "q", "keyword", "keywords"});
    if (!query) return errorResult("Missing query.");
    const fs::path root =
        resolvePathArgument(firstStringArgument(arguments, kRootKeys).value_or(workspace.string()), workspace);
    return ToolResult{workspaceSearch(*query, root, workspace, filePattern(arguments)), {}};
}

}  // namespace corvanta::cowork
