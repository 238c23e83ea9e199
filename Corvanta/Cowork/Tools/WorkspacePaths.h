#pragma once

// Paths inside the agent's workspace: turning a path argument into a path that lies inside the
// workspace (or refusing it), the containment test and the display path of tool results.
//
// Containment is decided on resolved paths: the longest existing prefix of a path is resolved
// through its symbolic links (as realpath does) and the rest is appended, so neither ".." nor a
// symbolic link inside the workspace can lead a tool outside it. The paths handed back stay the
// plain standardised ones, so result texts show the names the model used.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::cowork {

// True when the text holds a NUL or another control character (C0 or DEL).
bool hasControlCharacter(std::string_view text);

// The text with its %-escapes decoded; nullopt when an escape is malformed or decodes to NUL.
std::optional<std::string> percentDecoded(std::string_view text);

// Absolute paths with "." and empty components removed, each ".." applied to the component
// before it, and no trailing "/".
std::filesystem::path standardizedPath(const std::filesystem::path& path);

// The path with every existing component resolved through symbolic links (the components after
// the longest existing prefix appended as they are); nullopt when the links loop.
std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& path);

// True when `path` (after resolution) is `root` or lies below it, with a "/" boundary: /a/bc is not
// inside /a/b.
bool isInsideWorkspace(const std::filesystem::path& path, const std::filesystem::path& root);

// The path named by a tool argument (cleaned; an absolute path, a file:// URL or a path relative to
// the workspace), standardised. Throws CoworkError(invalidPath) for an empty argument and
// CoworkError(pathOutsideWorkspace) when it is not inside the workspace.
std::filesystem::path resolvePathArgument(std::string_view argument, const std::filesystem::path& workspace);

// "." for the workspace itself, the path below it for anything inside, the full path otherwise.
std::string workspaceRelativePath(const std::filesystem::path& path, const std::filesystem::path& workspace);

// The form in which an answer shows a name or path: one line that reads as the name it is. A
// backslash shows doubled; line feed, carriage return and tab as \n, \r and \t; the other C0
// characters, DEL and each byte of ill-formed UTF-8 as \xHH; the C1 characters, Unicode's
// bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and the line and
// paragraph separators (U+2028, U+2029) as \uHHHH. Every other character shows as it is, so two
// different names never show alike.
std::string shownName(std::string_view name);
std::string shownPath(const std::filesystem::path& path);
// The shown form of workspaceRelativePath().
std::string shownRelativePath(const std::filesystem::path& path, const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
