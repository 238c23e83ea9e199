#include "Foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Foundation/Dates.h"
#include "Foundation/Log.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

std::string errorText(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form returns the text
}

Failure systemFailure(std::string_view action, const fs::path& path, int error) {
    return Failure{std::string(action) + " " + path.string() + ": " + errorText(error), error};
}

// Closes the descriptor when it goes out of scope, unless close() was called already.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Returns 0 or the errno of a failed close (which can report a failed delayed write).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Removes the temporary file unless the rename consumed it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!committed_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    void commit() { committed_ = true; }

private:
    std::string path_;
    bool committed_ = false;
};

// Returns 0 or errno.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

fs::path folderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Makes a rename inside the folder durable. The new file is already in place when this runs, so a
// failure is reported in the log rather than as a failed write.
void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        // Some file systems cannot sync folders (EINVAL); there is nothing to report then.
        if (errno != EINVAL) log("AtomicFile", "cannot sync folder " + folder.string() + ": " + errorText(errno));
    }
}

Expected<void> writeAndSync(int fd, std::string_view contents, mode_t mode, const fs::path& temporary) {
    if (::fchmod(fd, mode) != 0) return systemFailure("cannot set the mode of", temporary, errno);
    if (const int error = writeAll(fd, contents)) return systemFailure("cannot write", temporary, error);
    if (::fsync(fd) != 0) return systemFailure("cannot flush", temporary, errno);
    return {};
}

// The name every temporary file of `path` starts with: hidden, beside it, followed by the six
// letters or digits mkostemp puts in place of its X's.
std::string temporaryPrefix(const fs::path& path) { return "." + path.filename().string() + ".tmp-"; }

}  // namespace

Expected<void> writeFileAtomically(const fs::path& path, std::string_view contents, mode_t mode) {
    if (!path.has_filename()) return Failure{"cannot write " + path.string() + ": not a file path", EISDIR};
    const fs::path folder = folderOf(path);
    std::error_code folderError;
    fs::create_directories(folder, folderError);
    if (folderError) return systemFailure("cannot create folder", folder, folderError.value());

    std::string pattern = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) return systemFailure("cannot create a temporary file in", folder, errno);
    TemporaryFile temporary(pattern);

    if (auto written = writeAndSync(fd.get(), contents, mode, temporary.path()); !written) return written;
    if (const int error = fd.close()) return systemFailure("cannot write", temporary.path(), error);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return systemFailure("cannot replace", path, errno);
    temporary.commit();
    syncFolder(folder);
    return {};
}

void removeStaleTemporaryFiles(const fs::path& path) {
    const std::string prefix = temporaryPrefix(path);
    std::error_code error;
    for (fs::directory_iterator item(folderOf(path), error), end; !error && item != end; item.increment(error)) {
        const std::string name = item->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        const bool generated = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                           [](unsigned char c) { return std::isalnum(c) != 0; });
        std::error_code statusError;
        if (generated && item->symlink_status(statusError).type() == fs::file_type::regular) {
            ::unlink(item->path().c_str());
        }
    }
}

Expected<std::string> readFile(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return systemFailure("cannot open", path, errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return systemFailure("cannot read", path, errno);
    if (S_ISDIR(status.st_mode)) return systemFailure("cannot read", path, EISDIR);

    std::string contents;
    if (status.st_size > 0) contents.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return systemFailure("cannot read", path, errno);
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    return contents;
}

Expected<fs::path> moveAsideCorrupt(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return systemFailure("cannot move aside", path, errno);

    // "2024-05-06T07:08:09Z" becomes "20240506T070809Z", which reads well in a file name.
    std::string stamp = formatIso8601(std::chrono::system_clock::now());
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
    const std::string base = path.filename().string() + ".corrupt-" + stamp;

    fs::path destination = path.parent_path() / base;
    for (int attempt = 2; ::lstat(destination.c_str(), &status) == 0; ++attempt) {
        destination = path.parent_path() / (base + "-" + std::to_string(attempt));
    }
    if (::rename(path.c_str(), destination.c_str()) != 0) return systemFailure("cannot move aside", path, errno);
    syncFolder(folderOf(path));
    return destination;
}

}  // namespace corvanta
