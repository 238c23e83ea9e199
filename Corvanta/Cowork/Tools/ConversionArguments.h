#pragma once

// Argument keys shared by the conversion and export tools, in order of preference, and the way
// their command lines show a path.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta::cowork {

inline constexpr std::array<std::string_view, 9> kSourceKeys = {
    "path", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name", "source",
};

inline constexpr std::array<std::string_view, 8> kOutputFolderKeys = {
    "output_dir", "outputDir", "output", "to", "destination", "dest", "target_dir", "targetDir",
};

// A path in double quotes, as the displayed command line of a conversion shows it (the program
// itself is started with an argument vector, never through this text).
inline std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace corvanta::cowork
