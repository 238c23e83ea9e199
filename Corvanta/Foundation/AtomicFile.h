#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "Foundation/Expected.h"

// Whole-file reads and crash-safe whole-file writes. Failures come back as a Failure whose message
// names the path and the system's reason, and whose errorNumber is the errno value.
namespace corvanta {

// Replaces `path` with `contents` so that a reader (or a crash) sees either the old file or the
// complete new one, never a mix: the bytes go to a temporary file in the same folder, which is
// flushed to disk, given `mode` (exactly, the umask does not apply) and renamed over the target;
// then the folder is flushed too. Missing parent folders are created. On failure the existing file
// is left as it was and the temporary file is removed. A symbolic link at `path` is replaced by the
// new file, not followed.
Expected<void> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                   mode_t mode = 0644);

// Removes the temporary files that writeFileAtomically() leaves next to `path` when the process
// ends between making one and renaming it over `path` (".<name>.tmp-" and six letters or digits).
// Stores call this when they load their file, before they write it again; nothing else in the
// folder is touched. A write to `path` under way in another process at that moment fails cleanly
// (its rename finds no file) and leaves `path` as it was.
void removeStaleTemporaryFiles(const std::filesystem::path& path);

// The whole content of a regular file. A missing file fails with errorNumber ENOENT, a folder
// with EISDIR.
Expected<std::string> readFile(const std::filesystem::path& path);

// Renames a file that could not be decoded to "<name>.corrupt-<UTC time>" in the same folder
// (e.g. "settings.json.corrupt-20240506T070809Z", with "-2", "-3", ... added when that name is
// taken) and returns the new path. Stores call this before their first save so a file they failed
// to read is kept for the user instead of being overwritten.
Expected<std::filesystem::path> moveAsideCorrupt(const std::filesystem::path& path);

}  // namespace corvanta
