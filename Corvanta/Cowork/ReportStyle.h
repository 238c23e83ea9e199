#pragma once

// The run report's embedded style sheet.

#include <string_view>

namespace corvanta::cowork {

// The rules of the report page, indented for its <style> element (rules by four spaces,
// declarations by six, rules separated by one empty line). No fonts or other resources are loaded.
std::string_view reportStyleSheet();

}  // namespace corvanta::cowork
