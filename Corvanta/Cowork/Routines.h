#pragma once

// Routines: plain-text files of standing instructions kept in a workspace's `routine` folder. A
// task names one as "routine/<name>.txt"; the run makes sure the file is present in the workspace
// (seeding the folder from the routine sources when it is missing), reads it and adds it to the
// working prompt.
//
// References are confined: a reference with a ".." component is refused, and the file it names
// must resolve (symbolic links followed) inside the workspace, and inside the `CoworkRoutines`
// cache folder when it is taken from there. None of these operations throws to the run except
// copyDirectoryContents, whose callers catch.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

class CoworkTools;

// Where a workspace's `routine` folder is seeded from, in this order: the COWORK_ROUTINE_DIR
// folder, the routine folders shipped with the application, the `CoworkRoutines` cache folder.
struct RoutineSources {
    // The value of COWORK_ROUTINE_DIR as set (untrimmed); counts only when not blank and naming
    // something that exists.
    std::optional<std::string> environmentDirectory;
    // The application's own routine folders, tried in order; the first that exists wins.
    std::vector<std::filesystem::path> bundledDirectories;
    // The application-support folder holding `CoworkRoutines`; absent when it cannot be resolved.
    std::optional<std::filesystem::path> applicationSupportDirectory;

    // COWORK_ROUTINE_DIR from the process environment, and the routine folders next to the
    // running program (<program folder>/../share/Corvanta/routine, then <program folder>/routine).
    static RoutineSources fromProcess(std::optional<std::filesystem::path> applicationSupportDirectory);
};

// The first "routine/<name>.txt" (or "routine\<name>.txt") reference in the text, as written;
// nullopt when there is none.
std::optional<std::string> firstRoutineReference(std::string_view text);

// `CoworkRoutines` inside the application-support folder, created when missing (a failure to create
// it is ignored); nullopt only without an application-support folder.
std::optional<std::filesystem::path> routineCacheDirectory(const RoutineSources& sources);

// The folder that seeds a workspace's `routine` folder; nullopt when there is none.
std::optional<std::filesystem::path> routineSourceDirectory(const RoutineSources& sources);

// The cleaned reference inside `CoworkRoutines` when a regular file exists there and resolves
// inside that folder; nullopt otherwise.
std::optional<std::filesystem::path> cachedRoutineFile(std::string_view reference, const RoutineSources& sources);

// Merges the source folder's tree into the destination: entries whose name already exists there
// (file or folder) are skipped and never descended into; folders are created, files copied.
// Symbolically linked folders in the source are not followed. Throws the first file-system error.
void copyDirectoryContents(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the workspace's `routine` folder exists, or was just seeded from the routine source
// without error; false without a source or when the copy failed.
bool ensureWorkspaceRoutineFolder(const std::filesystem::path& workspace, const RoutineSources& sources);

// Makes the referenced file available inside the workspace and returns its path: an existing
// workspace file is used as it is (never overwritten); otherwise the routine folder is seeded, and
// failing that the file is copied from the cache folder. nullopt when the reference is refused or
// the file cannot be provided. Serialised across threads, so runs sharing a workspace never
// interleave their seeding.
std::optional<std::filesystem::path> loadRoutine(std::string_view reference, const std::filesystem::path& workspace,
                                                 const RoutineSources& sources);

// What a task's routine reference adds to a run.
struct RoutineInclusion {
    // The reference as written in the task; absent when the task names none.
    std::optional<std::string> reference;
    // Appended to the working prompt: "\n\n[Routine]\n" + the trimmed routine text, or a
    // "\n\n[System] " note that the routine is missing or unreadable; empty without a reference.
    std::string promptAddition;
    // The trimmed routine text cut to 2000 characters, for the effective task text; absent unless
    // the routine was read.
    std::optional<std::string> snippet;
};

// Finds the first reference in the task prompt, loads and reads the routine (with the tools'
// readTextFile) and returns what the run appends; notes are English or Chinese by `isEnglish`.
RoutineInclusion includeRoutine(std::string_view taskPrompt, const std::filesystem::path& workspace,
                                const RoutineSources& sources, const CoworkTools& tools, bool isEnglish);

}  // namespace corvanta::cowork
