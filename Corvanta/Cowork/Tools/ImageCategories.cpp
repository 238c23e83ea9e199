#include "Cowork/Tools/ImageCategories.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Text.h"

#include <array>
#include <set>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxListedErrors = 5;
constexpr std::size_t kMaxListedFiles = 10;

struct CategoryInfo {
    ImageCategory category;
    std::string_view raw;
    std::string_view englishFolder;
    std::string_view chineseFolder;
};

constexpr std::array<CategoryInfo, 5> kCategories = {{
    {ImageCategory::person, "person", "People", "人物"},
    {ImageCategory::landscape, "landscape", "Landscape", "风景"},
    {ImageCategory::document, "document", "Document", "文档"},
    {ImageCategory::object, "object", "Object", "物品"},
    {ImageCategory::other, "other", "Other", "其他"},
}};

const CategoryInfo& infoOf(ImageCategory category) {
    for (const CategoryInfo& info : kCategories) {
        if (info.category == category) return info;
    }
    return kCategories.back();
}

struct KeywordGroup {
    ImageCategory category;
    std::vector<std::string_view> chinese;
    std::vector<std::string_view> english;
};

// In the order they are tested: the first group with a hit decides.
const std::vector<KeywordGroup>& keywordGroups() {
    static const std::vector<KeywordGroup> groups = {
        {ImageCategory::document, {"文档"}, {"document", "text", "paper"}},
        {ImageCategory::person, {"人物", "人像", "肖像"}, {"person", "people", "portrait"}},
        {ImageCategory::landscape, {"风景", "景观", "自然"}, {"landscape", "scenery", "nature"}},
        {ImageCategory::object, {"物品", "产品", "物体"}, {"object", "item", "product"}},
        {ImageCategory::other, {"其他"}, {"other", "misc"}},
    };
    return groups;
}

bool isCategoryLine(std::string_view line) {
    for (std::string_view marker : {"类别", "分类", "建议分类"}) {
        if (line.find(marker) != std::string_view::npos) return true;
    }
    const std::string lower = text::lowercased(line);
    return lower.find("category") != std::string::npos || lower.find("label") != std::string::npos;
}

// The trimmed non-empty lines of the text. Lines end at a bare line feed only: a carriage return
// and line feed pair is one character of the text, not a line break.
std::vector<std::string> analysisLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t search = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', search);
        if (end != std::string_view::npos && end > 0 && text[end - 1] == '\r') {
            search = end + 1;
            continue;
        }
        if (end == std::string_view::npos) end = text.size();
        std::string line = text::trimmed(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = search = end + 1;
    }
    return lines;
}

struct Candidate {
    fs::path source;
    ImageCategory category;
};

std::vector<Candidate> organisationCandidates(const std::map<std::string, ImageCategory>& categories,
                                              const fs::path& workspace) {
    std::vector<Candidate> candidates;
    for (const auto& [pathText, category] : categories) {
        fs::path source;
        try {
            source = resolvePathArgument(pathText, workspace);
        } catch (const CoworkError&) {
            continue;
        }
        if (!WorkspaceDir(workspace).exists(source) || !isImageFile(source)) continue;
        candidates.push_back({std::move(source), category});
    }
    return candidates;
}

fs::path baseFolder(const std::vector<Candidate>& candidates, const fs::path& workspace) {
    std::set<fs::path> parents;
    for (const Candidate& candidate : candidates) parents.insert(standardizedPath(candidate.source.parent_path()));
    return parents.size() == 1 ? *parents.begin() : workspace;
}

struct Organisation {
    std::vector<fs::path> moved;
    std::vector<std::string> createdFolders;
    std::vector<std::string> errors;
    int skipped = 0;
};

void organiseOne(const WorkspaceDir& root, const Candidate& candidate, const fs::path& base, bool isEnglish,
                 Organisation& state) {
    const std::string folderName(categoryFolderName(candidate.category, isEnglish));
    const fs::path folder = base / folderName;
    if (!root.exists(folder)) {
        try {
            root.makeFolders(folder);
            state.createdFolders.push_back(folderName);
        } catch (const std::exception& failure) {
            state.errors.push_back("Error: " + describeFailure(failure) + " for " + shownPath(folder) + ".");
            return;
        }
    }
    fs::path target = folder / candidate.source.filename();
    if (standardizedPath(target) == standardizedPath(candidate.source)) {
        ++state.skipped;
        return;
    }
    if (root.exists(target)) {
        const auto free = root.uniqueDestination(target);
        if (!free) {
            state.errors.push_back("Error: Could not resolve unique name for " + shownPath(candidate.source) + ".");
            return;
        }
        target = *free;
    }
    try {
        root.move(candidate.source, target);
        state.moved.push_back(target);
    } catch (const std::exception& failure) {
        state.errors.push_back("Error: " + describeFailure(failure) + " for " + shownPath(candidate.source) + ".");
    }
}

std::string joined(const std::vector<std::string>& parts, std::size_t limit, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size() && i < limit; ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::string organisationSummary(const Organisation& state, const fs::path& base, const fs::path& workspace,
                                bool isEnglish) {
    const std::string count = std::to_string(state.moved.size());
    std::string summary = (isEnglish ? "Auto-organized " : "已自动整理 ") + count + " image(s) in " + shownPath(base) + ".";
    if (!state.createdFolders.empty()) {
        summary += (isEnglish ? "\nFolders: " : "\n创建文件夹：") + joined(state.createdFolders, SIZE_MAX, ", ");
    }
    if (state.skipped > 0) {
        const std::string skipped = std::to_string(state.skipped);
        summary += isEnglish ? "\nSkipped " + skipped + " file(s) already in destination."
                             : "\n已在目标目录，跳过 " + skipped + " 个文件。";
    }
    if (!state.errors.empty()) {
        summary += "\nErrors (" + std::to_string(state.errors.size()) + "):\n" +
                   joined(state.errors, kMaxListedErrors, "\n");
    }
    if (!state.moved.empty()) {
        std::vector<std::string> files;
        for (const fs::path& file : state.moved) files.push_back(shownRelativePath(file, workspace));
        summary += "\nFiles:\n" + joined(files, kMaxListedFiles, "\n");
        if (files.size() > kMaxListedFiles) {
            summary += "\n... (" + std::to_string(files.size() - kMaxListedFiles) + " more)";
        }
    }
    return summary;
}

}  // namespace

std::string_view rawValue(ImageCategory category) { return infoOf(category).raw; }

std::optional<ImageCategory> imageCategoryFromRawValue(std::string_view raw) {
    for (const CategoryInfo& info : kCategories) {
        if (info.raw == raw) return info.category;
    }
    return std::nullopt;
}

std::string_view categoryFolderName(ImageCategory category, bool isEnglish) {
    const CategoryInfo& info = infoOf(category);
    return isEnglish ? info.englishFolder : info.chineseFolder;
}

std::optional<ImageCategory> imageCategoryFromText(std::string_view text) {
    const std::string lower = text::lowercased(text);
    for (const KeywordGroup& group : keywordGroups()) {
        for (std::string_view keyword : group.chinese) {
            if (text.find(keyword) != std::string_view::npos) return group.category;
        }
        for (std::string_view keyword : group.english) {
            if (lower.find(keyword) != std::string::npos) return group.category;
        }
    }
    return std::nullopt;
}

std::optional<ImageCategory> imageCategoryFromAnalysis(std::string_view analysis) {
    const std::string whole = text::trimmed(analysis);
    if (whole.empty()) return std::nullopt;
    for (const std::string& line : analysisLines(whole)) {
        if (!isCategoryLine(line)) continue;
        if (const auto category = imageCategoryFromText(line)) return category;
    }
    return imageCategoryFromText(whole);
}

std::optional<OrganizedImages> autoOrganizeImages(const std::map<std::string, ImageCategory>& categories,
                                                  const fs::path& workspace, bool isEnglish) {
    if (categories.empty()) return std::nullopt;
    const std::vector<Candidate> candidates = organisationCandidates(categories, workspace);
    if (candidates.empty()) return std::nullopt;
    const fs::path base = baseFolder(candidates, workspace);
    const WorkspaceDir root(workspace);
    Organisation state;
    for (const Candidate& candidate : candidates) organiseOne(root, candidate, base, isEnglish, state);
    return OrganizedImages{organisationSummary(state, base, workspace, isEnglish), state.moved};
}

}  // namespace corvanta::cowork
