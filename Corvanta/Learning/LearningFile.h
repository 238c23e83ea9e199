#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Json.h"

namespace corvanta {

// One JSON file a learner keeps in the application-support folder, holding the user's own typed
// texts: written whole and atomically with mode 0600. A file that exists but cannot be read or
// decoded is reported once and moved aside ("<name>.corrupt-<time>") before the first save, so it
// is never overwritten; when it cannot be moved aside, nothing is written over it.
//
// Not thread-safe: each learner uses its files from its own queue only.
class LearningFile {
public:
    // Diagnostics read "[<tag>] Failed to load <what>: ..." and "[<tag>] Failed to save <what>: ...".
    LearningFile(std::filesystem::path path, std::string tag, std::string what);

    const std::filesystem::path& path() const { return path_; }

    // The decoded content; nothing when the file does not exist or fails to read or decode (then
    // reported). `decode` throws std::exception to reject the JSON.
    template <class T>
    std::optional<T> load(const std::function<T(const Json&)>& decode) {
        std::optional<Json> json = loadJson();
        if (!json) return std::nullopt;
        try {
            return decode(*json);
        } catch (const std::exception& error) {
            reportUnreadable(error.what());
            return std::nullopt;
        }
    }

    // Writes the JSON; a failure is reported and leaves the file as it was. Returns success.
    bool save(const Json& json);

private:
    std::optional<Json> loadJson();
    void reportUnreadable(const std::string& reason);

    std::filesystem::path path_;
    std::string tag_;
    std::string what_;
    bool moveAsideBeforeSave_ = false;
};

}  // namespace corvanta
