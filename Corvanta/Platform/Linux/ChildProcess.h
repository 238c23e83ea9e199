#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvanta::process {

// The first executable file called `name` in the folders of $PATH; nullopt when there is none.
std::optional<std::filesystem::path> findOnPath(const std::string& name);

struct Result {
    int exitCode = -1;  // -1 when the program was ended by a signal (or stopped through the token)
    std::string output; // everything it wrote to standard output
};

// Runs a program with an argument vector (no shell), its standard input empty and its standard
// error inherited, and waits for it. Stopping the token ends the program (SIGTERM). nullopt when
// it cannot be started.
std::optional<Result> run(const std::vector<std::string>& argv, std::stop_token stop = {});

// Starts a program with an argument vector (no shell) and returns without waiting; a thread of
// its own reaps it. False when it cannot be started.
bool startDetached(const std::vector<std::string>& argv);

}  // namespace corvanta::process
