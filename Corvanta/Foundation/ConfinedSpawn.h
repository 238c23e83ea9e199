#pragma once

// The keeper process behind a confined child (see Subprocess.h): a Landlock ruleset built before
// the start, the keeper that runs the program under it and ends all its descendants, and the
// probes of what the system offers. Used only by Subprocess.cpp.

#include "Foundation/Subprocess.h"

#include <cstddef>
#include <sys/types.h>

namespace corvanta::process::detail {

enum class NamespaceKind {
    none,        // the keeper is a child subreaper
    pid,         // a PID namespace (the caller may create one)
    userAndPid,  // a user namespace mapping only the caller's ids, and a PID namespace in it
};

// What the keeper reports on its status pipe.
struct KeeperMessage {
    int kind;
    int value;  // the errno value, or the program's wait status
};
inline constexpr int kLaunchFailed = 1;
inline constexpr int kProgramEnded = 2;

// Everything the keeper and the program need, prepared before the start: after it they only make
// system calls (the caller may have other threads, whose locks a copy of the process would keep).
struct KeeperPlan {
    NamespaceKind namespaceKind = NamespaceKind::none;
    char uidMap[48] = {};
    std::size_t uidMapSize = 0;
    char gidMap[48] = {};
    std::size_t gidMapSize = 0;
    pid_t callerPid = 0;

    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* environment = nullptr;
    const char* workingDirectory = nullptr;
    int standardInputFd = -1;  // -1: inherited
    int standardOutputFd = -1;
    int standardErrorFd = -1;  // -1: inherited
    int statusFd = -1;
    int rulesetFd = -1;  // -1: no Landlock rules

    // When set, the keeper gives itself a mount namespace in which every mount is read-only except
    // these folders (canonical, none beneath another; the array ends with nullptr): writing files'
    // attributes (modes, owners, times, extended attributes), which Landlock has no right for,
    // then fails outside them too.
    const char* const* writableMounts = nullptr;
};
// The most writable mounts a keeper sets up (it keeps their state on its stack).
inline constexpr int kMaxWritableMounts = 32;

// A plan holding the namespace kind and the caller's id maps.
KeeperPlan namespacePlan(NamespaceKind kind);
// Starts the keeper; its pid, or -1 with errno set.
pid_t startKeeper(const KeeperPlan& plan);
[[noreturn]] void runKeeper(const KeeperPlan& plan);

// A Landlock ruleset for the confinement (close-on-exec); -1 when the kernel has no Landlock, -2
// when a rule could not be added.
int makeRuleset(const Confinement& confinement);

int probeLandlock();
NamespaceKind probeNamespace(bool allowed);
// Whether a keeper of this kind can mount the tree read-only (see KeeperPlan::writableMounts).
bool probeReadOnlyMounts(NamespaceKind kind);

}  // namespace corvanta::process::detail
