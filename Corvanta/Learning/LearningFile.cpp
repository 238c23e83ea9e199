#include "Learning/LearningFile.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "Foundation/AtomicFile.h"
#include "Foundation/Log.h"

namespace corvanta {

namespace {
constexpr mode_t kPrivateFileMode = 0600;
}

LearningFile::LearningFile(std::filesystem::path path, std::string tag, std::string what)
    : path_(std::move(path)), tag_(std::move(tag)), what_(std::move(what)) {}

std::optional<Json> LearningFile::loadJson() {
    removeStaleTemporaryFiles(path_);
    Expected<std::string> contents = readFile(path_);
    if (!contents) {
        if (contents.error().errorNumber != ENOENT) reportUnreadable(contents.error().message);
        return std::nullopt;
    }
    Expected<Json> json = parseJson(*contents);
    if (!json) {
        reportUnreadable(json.error().message);
        return std::nullopt;
    }
    return std::move(json).value();
}

void LearningFile::reportUnreadable(const std::string& reason) {
    log(tag_, "Failed to load " + what_ + ": " + reason);
    moveAsideBeforeSave_ = true;
}

bool LearningFile::save(const Json& json) {
    if (moveAsideBeforeSave_) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(path_, error))) {
            Expected<std::filesystem::path> moved = moveAsideCorrupt(path_);
            if (!moved) {
                log(tag_, "Failed to save " + what_ + ": the unreadable file could not be moved aside: " +
                              moved.error().message);
                return false;
            }
        }
        moveAsideBeforeSave_ = false;
    }
    const Expected<void> written = writeFileAtomically(path_, dumpCompact(json), kPrivateFileMode);
    if (!written) {
        log(tag_, "Failed to save " + what_ + ": " + written.error().message);
        return false;
    }
    return true;
}

}  // namespace corvanta
