#pragma once

#include "Platform/SecretStore.h"

#include <mutex>
#include <optional>
#include <thread>

namespace corvanta {

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC, ...) through
// libsecret. Items carry the schema "org.corvanta.Secret" and one attribute "key"; they go into
// the default collection.
//
// The first call probes the session bus once: without a bus, or without a service that owns the
// Secret Service name, every call reports `unavailable` and nothing else is attempted. Errors are
// logged with the key name only, never the value.
class LibsecretSecretStore : public SecretStore {
public:
    LibsecretSecretStore() = default;
    ~LibsecretSecretStore() override;
    LibsecretSecretStore(const LibsecretSecretStore&) = delete;
    LibsecretSecretStore& operator=(const LibsecretSecretStore&) = delete;

    // Starts the probe on a thread of its own and returns at once, so that the round trips to the
    // bus overlap with other start-up work; the first call then waits for the probe's answer
    // (if it still runs) instead of probing again.
    void probeInBackground();

    bool isAvailable() override;
    Lookup get(std::string_view key) override;
    Status set(std::string_view key, std::string_view value) override;
    Status remove(std::string_view key) override;

private:
    std::mutex probeMutex_;
    std::optional<bool> available_;
    std::thread prober_;
};

}  // namespace corvanta
