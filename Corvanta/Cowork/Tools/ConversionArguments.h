#pragma once

// Argument keys shared by the conversion and export tools, in order of preference.

#include <array>
#include <string_view>

namespace corvanta::cowork {

inline constexpr std::array<std::string_view, 9> kSourceKeys = {
    "path", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name", "source",
};

inline constexpr std::array<std::string_view, 8> kOutputFolderKeys = {
    "output_dir", "outputDir", "output", "to", "destination", "dest", "target_dir", "targetDir",
};

}  // namespace corvanta::cowork
