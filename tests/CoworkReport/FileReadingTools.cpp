#include "FileReadingTools.h"

#include "Foundation/AtomicFile.h"

#include <cerrno>

namespace corvanta::cowork::testing {

std::string FileReadingTools::readTextFile(const std::filesystem::path& file) const {
    auto contents = readFile(file);
    if (!contents) {
        if (contents.error().errorNumber == ENOENT) return "Error: File not found at " + file.string();
        throw std::runtime_error(contents.error().message);
    }
    std::string text = std::move(*contents);
    if (text.size() > kMaxFileReadBytes) text = text.substr(0, kMaxFileReadBytes) + "\n... (truncated)";
    return text;
}

}  // namespace corvanta::cowork::testing
