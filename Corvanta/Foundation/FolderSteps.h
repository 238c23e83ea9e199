#pragma once

// The folder steps every part that walks folders a command may have changed shares (the
// workspace's tools, the terminal's homes, the workspace layer and its deputy): listing an open
// folder, reading a link, and removing a tree. None of them follows a link.

#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// An entry of a folder listing: its name and its type as the listing gives it (DT_*, DT_UNKNOWN
// where the file system does not say).
struct FolderEntry {
    std::string name;
    unsigned char type;
};

// The entries of an open folder in byte order, "." and ".." left out; nullopt (errno set) when it
// cannot be read.
std::optional<std::vector<FolderEntry>> entriesIn(int folder);
// Only their names.
std::optional<std::vector<std::string>> namesIn(int folder);

// The target of the link `name` of an open folder; nullopt (errno set) when it is none or too long.
std::optional<std::string> linkTarget(int folder, const std::string& name);

// Removes the entry `name` of an open folder with everything below it, however deep (links
// removed, never followed), giving the owner the permissions on its folders that removing them
// needs. Returns false when something could not be removed.
bool removeTreeAt(int folder, const std::string& name);

}  // namespace corvanta
