#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::testing {

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `contents` to a file below the folder (creating parent folders) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& contents) const;
    // Reads a whole file; throws std::runtime_error when it cannot be read.
    static std::string read(const std::filesystem::path& file);
    // The copies a store moved aside for `file` ("<name>.corrupt-<time>" beside it).
    static std::vector<std::filesystem::path> corruptCopiesOf(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

}  // namespace corvanta::testing
