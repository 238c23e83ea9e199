#pragma once

#include <string>
#include <string_view>

namespace corvanta {

// A keyed store for secrets (API keys, tokens) outside the program's own files. The Linux backend
// talks to the desktop's Secret Service; tests use an in-memory fake.
//
// Implementations must be callable from any thread (stores call them from their save queue) and
// must never write a secret value into a diagnostic.
class SecretStore {
public:
    enum class Status {
        ok,
        notFound,     // the store answered, but holds nothing under the key
        unavailable,  // no secret service answered; callers keep the secret somewhere else
        failed,       // the service answered with an error (locked, refused, ...)
    };

    struct Lookup {
        Status status = Status::notFound;
        std::string value;  // set only when status is ok
    };

    virtual ~SecretStore() = default;

    // Whether a secret service answers. Backends may probe once and remember the answer.
    virtual bool isAvailable() = 0;

    virtual Lookup get(std::string_view key) = 0;
    virtual Status set(std::string_view key, std::string_view value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual Status remove(std::string_view key) = 0;
};

}  // namespace corvanta
