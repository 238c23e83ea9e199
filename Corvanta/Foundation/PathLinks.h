#pragma once

// Following a path through its symbolic links as the kernel does, keeping the links on the way:
// what a confined program's view shows of a path that passes through links.

#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// A symbolic link met on the way: where it lies (no folder above that is itself a link) and what
// it holds.
struct LinkOnTheWay {
    std::string place;
    std::string target;
};

// The absolute path without "." and ".." parts, every link in it or at its end followed (the real
// path, whether or not its end exists); nullopt when a folder on the way is missing or not
// reachable, or after 40 links. `links` receives each link met, in order.
std::optional<std::string> followLinks(std::string path, std::vector<LinkOnTheWay>& links);

}  // namespace corvanta
