#include "Cowork/Tools/SearchTools.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/TextLines.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// A file the searches read: its display path and its path below the workspace as the walk found
// it; a link is opened only through its resolved form inside the workspace.
struct SearchFile {
    fs::path path;
    std::string relative;
    bool isLink = false;
};

// The raw bytes of a searchable file: a regular file (after following a link that stays inside
// the workspace) of at most kMaxSearchFileBytes; nullopt for anything else or a read failure.
bool loadInto(const WorkspaceDir& folder, const SearchFile& file, std::string& bytes) {
    std::string relative = file.relative;
    if (file.isLink) {
        std::optional<std::string> resolved = folder.relativePath(file.path);
        if (!resolved) return false;
        relative = std::move(*resolved);
    }
    const FileDescriptor descriptor(openBeneath(folder.descriptor(), relative, O_RDONLY));
    if (!descriptor) return false;
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxSearchFileBytes) {
        return false;
    }
    // One byte of room beyond the size lets the read that meets the end of the file say so.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);
        const ssize_t count = ::read(descriptor.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes.size() <= kMaxSearchFileBytes;
}

std::optional<std::string> loadBytes(const WorkspaceDir& folder, const SearchFile& file) {
    std::string bytes;
    if (!loadInto(folder, file, bytes)) return std::nullopt;
    return bytes;
}

std::optional<SearchableText> loadSearchable(const WorkspaceDir& folder, const SearchFile& file) {
    std::optional<std::string> bytes = loadBytes(folder, file);
    if (!bytes) return std::nullopt;
    return SearchableText(text::decodeUtf8Lossy(*bytes));
}

// The files at or below `root` that pass the pattern, in walk order.
std::vector<SearchFile> searchFiles(const WorkspaceDir& folder, const fs::path& root,
                                    const std::optional<std::string>& pattern) {
    if (!folder.exists(root)) return {};
    const std::string wildcard = pattern ? text::trimmed(*pattern) : std::string();
    const auto passes = [&](const fs::path& file) {
        return wildcard.empty() || wildcardMatches(file.filename().string(), wildcard);
    };
    const std::optional<std::string> rootRelative = folder.relativePath(root);
    if (!rootRelative) return {};
    if (!folder.isFolder(root)) {
        if (!passes(root)) return {};
        const std::optional<struct stat> info = folder.linkStatus(root);
        return {SearchFile{standardizedPath(root), *rootRelative, info && S_ISLNK(info->st_mode)}};
    }
    const std::string base = standardizedPath(root).string();
    std::vector<SearchFile> files;
    folder.walk(root, true, [&](const WalkEntry& entry) {
        if (entry.isDirectory || !passes(entry.path)) return true;
        const std::string below = entry.path.string().substr(base == "/" ? 1 : base.size() + 1);
        files.push_back({entry.path, rootRelative->empty() ? below : *rootRelative + "/" + below, entry.isSymlink});
        return true;
    });
    return files;
}

// Searches the files on a few threads and hands the results to `take` in the files' order, chunk by
// chunk as each is ready; `take` returns false when enough was found, which stops the search. The
// threads run at most a window of chunks ahead of what was taken, so an early stop reads little
// beyond it.
template <typename Result, typename Search, typename Take>
void searchInOrder(const std::vector<SearchFile>& files, const Search& search, const Take& take) {
    constexpr std::size_t kChunk = 32;
    constexpr std::size_t kWindow = 64;
    const std::size_t count = files.size();
    // Beyond four threads the file opens and reads contend in the kernel and the search gets slower.
    const std::size_t threads = std::min<std::size_t>(std::max(1U, std::thread::hardware_concurrency()), 4);
    // The first chunk runs here: a search that stops early (a common word) needs no threads.
    const std::size_t firstChunk = threads == 1 ? count : std::min(count, kChunk);
    for (std::size_t i = 0; i < firstChunk; ++i) {
        Result result = search(files[i]);
        if (!take(result)) return;
    }
    if (firstChunk == count) return;
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
    std::vector<Result> results(count);
    std::vector<char> done(chunks, 0);
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable room;
    std::size_t handedOut = 1;  // the first chunk is done
    std::size_t consumed = 1;
    bool stop = false;
    const auto searchChunk = [&](std::size_t chunk) {
        for (std::size_t i = chunk * kChunk; i < std::min(count, (chunk + 1) * kChunk); ++i) {
            results[i] = search(files[i]);
        }
    };
    // The next chunk to search, when one is free and within the window (called with the lock held).
    const auto claim = [&]() -> std::optional<std::size_t> {
        if (stop || handedOut >= chunks || handedOut >= consumed + kWindow) return std::nullopt;
        return handedOut++;
    };
    const auto work = [&] {
        while (true) {
            std::optional<std::size_t> chunk;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return stop || handedOut >= chunks || handedOut < consumed + kWindow; });
                chunk = claim();
                if (!chunk) return;
            }
            searchChunk(*chunk);
            {
                const std::lock_guard lock(mutex);
                done[*chunk] = 1;
            }
            ready.notify_one();
        }
    };
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < std::min(threads, chunks); ++t) pool.emplace_back(work);
    bool more = true;
    for (std::size_t chunk = 1; chunk < chunks && more; ++chunk) {
        std::unique_lock lock(mutex);
        // While the chunk it needs is still being searched, this thread searches one too.
        while (done[chunk] == 0) {
            if (const std::optional<std::size_t> own = claim()) {
                lock.unlock();
                searchChunk(*own);
                lock.lock();
                done[*own] = 1;
            } else {
                ready.wait(lock, [&] { return done[chunk] != 0; });
            }
        }
        consumed = chunk + 1;
        lock.unlock();
        room.notify_all();
        for (std::size_t i = chunk * kChunk; i < std::min(count, (chunk + 1) * kChunk) && more; ++i) {
            more = take(results[i]);
        }
    }
    {
        const std::lock_guard lock(mutex);
        stop = true;
    }
    room.notify_all();
}

// The first position of `needle` in `haystack`, comparing bytes exactly.
bool containsBytes(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// The grep lines of one file. ASCII files with an ASCII query are searched in their bytes (lower-
// cased once into a per-thread buffer when case does not matter); anything else goes through the
// decoded text with full case folding, as line matching defines it.
std::vector<std::string> grepFile(const WorkspaceDir& folder, const SearchFile& file, const Needle& needle,
                                  bool caseSensitive, const fs::path& workspace) {
    std::vector<std::string> lines;
    thread_local std::string buffer;
    if (!loadInto(folder, file, buffer)) return lines;
    const std::string* bytes = &buffer;
    std::string display;
    const auto addLine = [&](std::string_view line, std::size_t number) {
        if (display.empty()) display = shownRelativePath(file.path, workspace) + ":";
        lines.push_back(display + std::to_string(number) + ": " +
                        truncatedText(text::trimmed(line), kMaxGrepLineChars));
        return lines.size() < kMaxGrepLines;
    };
    // One pass that lower-cases ASCII letters and notes whether any byte is not ASCII; written
    // without branches so the compiler can vectorise it.
    thread_local std::string lowered;
    unsigned char highBits = 0;
    if (needle.ascii) {
        lowered.resize(bytes->size());
        const auto* in = reinterpret_cast<const unsigned char*>(bytes->data());
        auto* out = reinterpret_cast<unsigned char*>(lowered.data());
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            const unsigned char c = in[i];
            highBits |= c;
            out[i] = static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
        }
    }
    if (needle.ascii && (highBits & 0x80) == 0) {
        const std::string_view searched = caseSensitive ? std::string_view(*bytes) : std::string_view(lowered);
        const std::string_view wanted = caseSensitive ? std::string_view(needle.text) : std::string_view(needle.asciiLower);
        if (!containsBytes(searched, wanted)) return lines;
        const std::string_view original = *bytes;
        forEachLine(original, false, [&](std::string_view line, std::size_t number) {
            const std::size_t offset = static_cast<std::size_t>(line.data() - original.data());
            if (!containsBytes(searched.substr(offset, line.size()), wanted)) return true;
            return addLine(line, number);
        });
        return lines;
    }
    const SearchableText content(text::decodeUtf8Lossy(*bytes));
    if (!content.contains(content.text(), needle, caseSensitive)) return lines;
    forEachLine(content.text(), false, [&](std::string_view line, std::size_t number) {
        if (!content.contains(line, needle, caseSensitive)) return true;
        return addLine(line, number);
    });
    return lines;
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
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error))) return {};
    const fs::path base = fs::is_directory(root, error) ? root : standardizedPath(root).parent_path();
    std::vector<fs::path> files;
    for (SearchFile& file : searchFiles(WorkspaceDir(base), root, pattern)) files.push_back(std::move(file.path));
    return files;
}

std::string grepSearch(const std::string& query, const fs::path& root, const fs::path& workspace, bool caseSensitive,
                       const std::optional<std::string>& pattern) {
    const Needle needle(query);
    const WorkspaceDir folder(workspace);
    std::vector<std::string> results;
    searchInOrder<std::vector<std::string>>(
        searchFiles(folder, root, pattern),
        [&](const SearchFile& file) { return grepFile(folder, file, needle, caseSensitive, workspace); },
        [&](std::vector<std::string>& lines) {
            for (std::string& line : lines) {
                if (results.size() >= kMaxGrepLines) return false;
                results.push_back(std::move(line));
            }
            return results.size() < kMaxGrepLines;
        });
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
    const std::string display = shownRelativePath(hit.file, workspace);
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

    const WorkspaceDir folder(workspace);
    std::vector<WorkspaceSearchHit> hits;
    const auto score = [&](const SearchFile& file) -> WorkspaceSearchHit {
        const std::optional<SearchableText> content = loadSearchable(folder, file);
        if (!content) return WorkspaceSearchHit{};
        WorkspaceSearchHit hit{file.path, 0, std::nullopt, std::nullopt};
        const std::string name = text::lowercased(file.path.filename().string());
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
        return hit;
    };
    searchInOrder<WorkspaceSearchHit>(searchFiles(folder, root, pattern), score, [&](WorkspaceSearchHit& hit) {
        if (hit.score > 0) hits.push_back(std::move(hit));
        return true;
    });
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
