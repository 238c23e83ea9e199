#pragma once

// Records the fsync and rename calls a test program makes, to check that a write flushes a file
// before renaming it into place and flushes the folder afterwards (what keeps a power loss from
// leaving an empty file under the old name). The program's own fsync, rename and renameat replace
// the C library's for the whole program and forward to them, so include this header in exactly one
// source file of a test program.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace corvanta::testing {

struct SyncCall {
    enum class Kind { fsync, rename } kind;
    std::filesystem::path path;  // the flushed file or folder; the rename's target
    std::filesystem::path from;  // the rename's source
};

class SyncCallRecorder {
public:
    SyncCallRecorder() { setActive(this); }
    ~SyncCallRecorder() { setActive(nullptr); }
    SyncCallRecorder(const SyncCallRecorder&) = delete;
    SyncCallRecorder& operator=(const SyncCallRecorder&) = delete;

    std::vector<SyncCall> calls() const {
        std::lock_guard lock(mutex());
        return calls_;
    }

    // Whether `file` was renamed into place after its source was flushed, and its folder flushed
    // after that rename (compared by their canonical paths).
    bool flushedAroundRename(const std::filesystem::path& file) const {
        const std::vector<SyncCall> recorded = calls();
        const std::filesystem::path target = canonical(file);
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            if (recorded[i].kind != SyncCall::Kind::rename || recorded[i].path != target) continue;
            bool fileFlushed = false;
            for (std::size_t j = 0; j < i; ++j) {
                fileFlushed |= recorded[j].kind == SyncCall::Kind::fsync && recorded[j].path == recorded[i].from;
            }
            bool folderFlushed = false;
            for (std::size_t j = i + 1; j < recorded.size(); ++j) {
                folderFlushed |= recorded[j].kind == SyncCall::Kind::fsync && recorded[j].path == target.parent_path();
            }
            if (fileFlushed && folderFlushed) return true;
        }
        return false;
    }

    // Whether a recorder is listening; the C library's calls pass straight through otherwise.
    static bool recording() {
        std::lock_guard lock(mutex());
        return active() != nullptr;
    }

    static void record(SyncCall call) {
        std::lock_guard lock(mutex());
        if (active() != nullptr) active()->calls_.push_back(std::move(call));
    }

    // The path a descriptor stands for, or of a name relative to a folder descriptor.
    static std::filesystem::path pathOf(int descriptor, const char* name = nullptr) {
        std::filesystem::path base;
        if (name == nullptr || name[0] != '/') {
            char buffer[PATH_MAX];
            const std::string link =
                descriptor == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(descriptor);
            const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
            if (length > 0) base.assign(std::string(buffer, static_cast<std::size_t>(length)));
        }
        if (name == nullptr) return base;
        return canonical(base / name);
    }

private:
    // The canonical form where it can be made (the path as given where a component is racing away).
    static std::filesystem::path canonical(const std::filesystem::path& path) {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        return error ? path : resolved;
    }

    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static SyncCallRecorder*& active() {
        static SyncCallRecorder* instance = nullptr;
        return instance;
    }
    static void setActive(SyncCallRecorder* recorder) {
        std::lock_guard lock(mutex());
        active() = recorder;
    }

    std::vector<SyncCall> calls_;
};

}  // namespace corvanta::testing

extern "C" int fsync(int descriptor) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    const int result = real(descriptor);
    if (result == 0 && corvanta::testing::SyncCallRecorder::recording()) {
        corvanta::testing::SyncCallRecorder::record(
            {corvanta::testing::SyncCall::Kind::fsync, corvanta::testing::SyncCallRecorder::pathOf(descriptor), {}});
    }
    return result;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    using Renameat = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Renameat>(::dlsym(RTLD_NEXT, "renameat"));
    const bool recording = corvanta::testing::SyncCallRecorder::recording();
    const std::filesystem::path source =
        recording ? corvanta::testing::SyncCallRecorder::pathOf(fromFolder, from) : std::filesystem::path();
    const int result = real(fromFolder, from, toFolder, to);
    if (result == 0 && recording) {
        corvanta::testing::SyncCallRecorder::record({corvanta::testing::SyncCall::Kind::rename,
                                                     corvanta::testing::SyncCallRecorder::pathOf(toFolder, to),
                                                     source});
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept { return renameat(AT_FDCWD, from, AT_FDCWD, to); }
