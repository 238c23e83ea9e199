#pragma once

// Line splitting of decoded file text. A line break is one of line feed, vertical tab, form feed,
// carriage return, carriage return + line feed (one break), U+0085, U+2028 and U+2029.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

// Calls `visit(line, number)` for each line in order (numbers from 1); with `keepEmpty` false,
// empty lines are left out and not counted. `visit` returns false to stop.
void forEachLine(std::string_view text, bool keepEmpty,
                 const std::function<bool(std::string_view line, std::size_t number)>& visit);

std::vector<std::string_view> splitLines(std::string_view text, bool keepEmpty);

}  // namespace corvanta::cowork
