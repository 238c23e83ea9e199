#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "Foundation/Dates.h"

namespace corvanta::testing {

// Sets (or, with nullopt, removes) an environment variable for the life of the object and
// restores the previous state afterwards.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* previous = std::getenv(name)) previous_ = previous;
        apply(value);
    }
    ~ScopedEnvironmentVariable() { apply(previous_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

// A date a whole number of seconds after the reference date, so it survives the JSON round trip
// exactly.
inline TimePoint referenceDate(double seconds) { return *fromReferenceSeconds(seconds); }

}  // namespace corvanta::testing
