#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// How a file of a Vodiro run is shown under its workspace: the path relative to the workspace,
// "." for the workspace itself, and the path exactly as given when it lies outside (also in a
// sibling folder whose name merely begins with the workspace's name) or when there is no
// workspace. Lexical only: "." and ".." components and repeated or trailing slashes are
// normalised away, nothing is looked up on disk and no link is followed.
std::string displayPath(std::string_view path, const std::optional<std::string>& workspace);

// The path with a leading home directory written as "~" ("~/Work"); unchanged otherwise or when
// `home` is empty.
std::string abbreviatingHome(std::string_view path, std::string_view home);

}  // namespace corvanta
