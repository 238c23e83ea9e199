#pragma once

// What a terminal command's carry-over reports and keeps names the command's own trash folder,
// ".cowork_trash/terminal_<stamp>"; tests compare them with that folder named "terminal_*".

#include <regex>
#include <string>

namespace corvanta::cowork::testing {

inline std::string unstamped(const std::string& text) {
    static const std::regex stamp("terminal_[0-9]{8}_[0-9]{6}_[0-9A-Fa-f]{6}");
    return std::regex_replace(text, stamp, "terminal_*");
}

}  // namespace corvanta::cowork::testing
