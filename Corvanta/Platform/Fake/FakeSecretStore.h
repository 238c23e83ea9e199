#pragma once

#include "Platform/SecretStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvanta {

// In-memory secret store for tests. It can pretend that no service runs (`setAvailable(false)`)
// or that the service refuses every change (`setFailing(true)`). Thread-safe.
class FakeSecretStore : public SecretStore {
public:
    explicit FakeSecretStore(bool available = true) : available_(available) {}

    bool isAvailable() override;
    Lookup get(std::string_view key) override;
    Status set(std::string_view key, std::string_view value) override;
    Status remove(std::string_view key) override;

    void setAvailable(bool available);
    void setFailing(bool failing);

    // What the store holds under `key`, read without going through the availability checks.
    std::optional<std::string> stored(std::string_view key) const;
    std::map<std::string, std::string> contents() const;
    // The number of successful or failed set/remove calls so far.
    int writeCount() const;

private:
    std::optional<Status> refusal() const;

    mutable std::mutex mutex_;
    bool available_;
    bool failing_ = false;
    int writes_ = 0;
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace corvanta
