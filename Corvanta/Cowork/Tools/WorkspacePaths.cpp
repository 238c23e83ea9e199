#include "Cowork/Tools/WorkspacePaths.h"

#include "Cowork/CoworkShared.h"
#include "Foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

// Symbolic links followed before the resolution gives up (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

bool startsBelow(const std::string& path, const std::string& root) {
    if (path == root) return true;
    if (root == "/") return path.starts_with("/");
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a "file://" URL: an empty or "localhost" host, a percent-decoded absolute path, no
// query or fragment. nullopt when the text does not parse as such a URL.
std::optional<std::string> fileUrlPath(std::string_view url) {
    std::string_view rest = url.substr(7);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    return percentDecoded(rest.substr(0, rest.find_first_of("?#")));
}

std::optional<std::string> readLink(const fs::path& link) {
    std::vector<char> buffer(256);
    while (true) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decodedText;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decodedText += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
        const char decoded = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        if (decoded == '\0') return std::nullopt;
        decodedText += decoded;
        i += 2;
    }
    return decodedText;
}

fs::path standardizedPath(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

std::optional<fs::path> resolvedPath(const fs::path& path) {
    std::deque<std::string> pending;
    for (const fs::path& component : standardizedPath(path).relative_path()) pending.push_back(component.string());
    fs::path current = "/";
    int hops = 0;
    while (!pending.empty()) {
        const std::string component = std::move(pending.front());
        pending.pop_front();
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            current = current.parent_path();
            continue;
        }
        const fs::path next = current / component;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            // Nothing (more) exists: the rest is appended as written.
            fs::path rest = next;
            for (const std::string& remaining : pending) rest /= remaining;
            return standardizedPath(rest);
        }
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        if (++hops > kMaxLinkHops) return std::nullopt;
        const std::optional<std::string> target = readLink(next);
        if (!target || target->empty()) return std::nullopt;
        const fs::path targetPath(*target);
        if (targetPath.is_absolute()) current = "/";
        std::vector<std::string> parts;
        for (const fs::path& part : targetPath.relative_path()) parts.push_back(part.string());
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    return current;
}

bool isInsideWorkspace(const fs::path& path, const fs::path& root) {
    const std::optional<fs::path> resolvedRoot = resolvedPath(root);
    const std::optional<fs::path> resolved = resolvedPath(path);
    if (!resolvedRoot || !resolved) return false;
    return startsBelow(resolved->string(), resolvedRoot->string());
}

fs::path resolvePathArgument(std::string_view argument, const fs::path& workspace) {
    const std::string cleaned = cleanPathArgument(argument);
    // A NUL would cut the path short where the system reads it, and no control character
    // belongs in a file name the model means.
    if (cleaned.empty() || hasControlCharacter(cleaned)) throw CoworkError(CoworkError::Kind::invalidPath);
    std::optional<fs::path> candidate;
    if (cleaned.starts_with("file://")) {
        if (const std::optional<std::string> path = fileUrlPath(cleaned)) candidate = fs::path(*path);
    }
    if (!candidate) candidate = cleaned.front() == '/' ? fs::path(cleaned) : fs::path(workspace) / cleaned;
    if (hasControlCharacter(candidate->string())) throw CoworkError(CoworkError::Kind::invalidPath);
    const fs::path standardized = standardizedPath(*candidate);
    // The plain textual test first, then the same test on the resolved paths.
    if (!startsBelow(standardized.string(), standardizedPath(workspace).string()) ||
        !isInsideWorkspace(standardized, workspace)) {
        throw CoworkError(CoworkError::Kind::pathOutsideWorkspace);
    }
    return standardized;
}

std::string workspaceRelativePath(const fs::path& path, const fs::path& workspace) {
    const std::string file = standardizedPath(path).string();
    const std::string root = standardizedPath(workspace).string();
    if (file == root) return ".";
    if (startsBelow(file, root)) return file.substr(root == "/" ? 1 : root.size() + 1);
    return file;
}

namespace {

// Whether a code point shows escaped: the C1 characters, the bidirectional controls and the line
// and paragraph separators, which would reorder or break the line that shows the name.
bool shownEscaped(std::int32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x061c || codePoint == 0x200e ||
           codePoint == 0x200f || (codePoint >= 0x2028 && codePoint <= 0x2029) ||
           (codePoint >= 0x202a && codePoint <= 0x202e) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace

std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    char escape[16];
    text::forEachCodePoint(name, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        if (codePoint < 0) {
            for (std::size_t at = start; at < end; ++at) {
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(name[at]));
                shown += escape;
            }
        } else if (codePoint == '\\') {
            shown += "\\\\";
        } else if (codePoint == '\n') {
            shown += "\\n";
        } else if (codePoint == '\r') {
            shown += "\\r";
        } else if (codePoint == '\t') {
            shown += "\\t";
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(codePoint));
            shown += escape;
        } else if (shownEscaped(codePoint)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            shown += escape;
        } else {
            shown.append(name.substr(start, end - start));
        }
    });
    return shown;
}

std::string shownPath(const fs::path& path) { return shownName(path.native()); }

std::string shownRelativePath(const fs::path& path, const fs::path& workspace) {
    return shownName(workspaceRelativePath(path, workspace));
}

}  // namespace corvanta::cowork
