#include "Cowork/Tools/TextLines.h"

namespace corvanta::cowork {
namespace {

// The length in bytes of the line break starting at `i`, or 0 when none starts there.
std::size_t breakLength(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
        case '\n':
        case '\v':
        case '\f':
            return 1;
        case '\r':
            return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        case 0xC2:
            return i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
        case 0xE2:
            if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
                const auto last = static_cast<unsigned char>(text[i + 2]);
                if (last == 0xA8 || last == 0xA9) return 3;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace

void forEachLine(std::string_view text, bool keepEmpty,
                 const std::function<bool(std::string_view line, std::size_t number)>& visit) {
    std::size_t number = 0;
    std::size_t start = 0;
    const auto emitLine = [&](std::size_t end) {
        const std::string_view line = text.substr(start, end - start);
        if (line.empty() && !keepEmpty) return true;
        return visit(line, ++number);
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = breakLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (!emitLine(i)) return;
        i += length;
        start = i;
    }
    emitLine(text.size());
}

std::vector<std::string_view> splitLines(std::string_view text, bool keepEmpty) {
    std::vector<std::string_view> lines;
    forEachLine(text, keepEmpty, [&](std::string_view line, std::size_t) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

}  // namespace corvanta::cowork
