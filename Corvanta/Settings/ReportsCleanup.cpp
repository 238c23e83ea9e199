#include "Settings/ReportsCleanup.h"

#include <QByteArray>
#include <QDateTime>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "Settings/FolderHelpers.h"

#include <cerrno>
#include <optional>

namespace corvanta {

namespace fs = std::filesystem;

namespace {

// $XDG_DATA_HOME, else $HOME/.local/share; nothing when neither is an absolute path.
std::optional<fs::path> dataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return fs::path(data);
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return fs::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

bool ensurePrivateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    return true;
}

}  // namespace

// The desktop's home trash (freedesktop layout): the item is renamed into Trash/files beside an
// info file that names where it came from. Only a rename is tried, so an item on another file
// system (or a trash that cannot be made) is refused rather than copied or moved anywhere else.
bool moveToDesktopTrash(const fs::path& item) {
    const std::optional<fs::path> data = dataHome();
    if (!data || !item.is_absolute()) return false;
    const fs::path trash = *data / "Trash";
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    if (!ensurePrivateFolder(trash) || !ensurePrivateFolder(files) || !ensurePrivateFolder(info)) return false;
    ::chmod(trash.c_str(), 0700);

    const std::string base = item.filename().string();
    if (base.empty()) return false;
    const QByteArray encodedPath = QUrl::toPercentEncoding(QString::fromStdString(item.string()), "/");
    const std::string record = "[Trash Info]\nPath=" + encodedPath.toStdString() + "\nDeletionDate=" +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toStdString() +
                               "\n";
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        const fs::path infoFile = info / (name + ".trashinfo");
        // The info file is claimed first (exclusively), so two trashings never pick one name.
        const int descriptor = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = ::write(descriptor, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        ::close(descriptor);
        if (!written) {
            ::unlink(infoFile.c_str());
            return false;
        }
        // A leftover item of that name without its info file: take the next name.
        struct stat existing {};
        if (::lstat((files / name).c_str(), &existing) == 0) {
            ::unlink(infoFile.c_str());
            continue;
        }
        if (::rename(item.c_str(), (files / name).c_str()) == 0) return true;
        ::unlink(infoFile.c_str());
        return false;
    }
    return false;
}

ReportsCleanupResult trashReports(const fs::path& runsFolder, const std::function<std::set<fs::path>()>& inProgress,
                                  const TrashOperation& trash) {
    ReportsCleanupResult result;
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator entry(runsFolder, error), end; !error && entry != end; entry.increment(error)) {
        entries.push_back(entry->path());
    }
    std::sort(entries.begin(), entries.end());
    // Taken after the listing: a run whose folder was listed is already in the set.
    const std::set<fs::path> running = inProgress ? inProgress() : std::set<fs::path>{};
    for (const fs::path& entry : entries) {
        if (running.contains(entry)) {
            result.skippedInProgress.push_back(entry);
        } else if (trash(entry)) {
            result.trashed.push_back(entry);
        } else {
            result.refused.push_back(entry);
        }
    }
    return result;
}

void deleteReportsForGood(const std::vector<fs::path>& items, const fs::path& applicationSupportFolder) {
    for (const fs::path& item : items) removeFolder(item, applicationSupportFolder);
}

}  // namespace corvanta
