#pragma once

#include "Platform/SecretStore.h"

#include <mutex>
#include <optional>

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

    bool isAvailable() override;
    Lookup get(std::string_view key) override;
    Status set(std::string_view key, std::string_view value) override;
    Status remove(std::string_view key) override;

private:
    std::mutex probeMutex_;
    std::optional<bool> available_;
};

}  // namespace corvanta
