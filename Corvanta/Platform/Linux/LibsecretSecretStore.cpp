#include "Platform/Linux/LibsecretSecretStore.h"

#include "Foundation/Log.h"

#include <libsecret/secret.h>

#include <string>

namespace corvanta {
namespace {

constexpr const char* kLogTag = "SecretStore";
constexpr const char* kProbeKey = "corvanta.secret-service-probe";

const SecretSchema* schema() {
    static const SecretSchema value = {
        "org.corvanta.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Owns a GError and frees it on scope exit.
class ErrorHolder {
public:
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    ~ErrorHolder() {
        if (error_) g_error_free(error_);
    }
    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message() const { return error_ && error_->message ? error_->message : "unknown error"; }

private:
    GError* error_ = nullptr;
};

void logFailure(std::string_view operation, std::string_view key, const ErrorHolder& error) {
    log(kLogTag, std::string(operation) + " of \"" + std::string(key) + "\" failed: " + error.message());
}

}  // namespace

LibsecretSecretStore::~LibsecretSecretStore() {
    if (prober_.joinable()) prober_.join();
}

void LibsecretSecretStore::probeInBackground() {
    if (prober_.joinable()) return;
    prober_ = std::thread([this] { isAvailable(); });
}

bool LibsecretSecretStore::isAvailable() {
    std::lock_guard lock(probeMutex_);
    if (!available_) {
        ErrorHolder error;
        gchar* value = secret_password_lookup_sync(schema(), nullptr, error.out(), "key", kProbeKey, nullptr);
        if (value) secret_password_free(value);
        available_ = !error;
        if (error) log(kLogTag, "no Secret Service available: " + error.message());
    }
    return *available_;
}

SecretStore::Lookup LibsecretSecretStore::get(std::string_view key) {
    if (!isAvailable()) return {Status::unavailable, {}};
    const std::string keyText(key);
    ErrorHolder error;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, error.out(), "key", keyText.c_str(), nullptr);
    if (error) {
        logFailure("lookup", key, error);
        return {Status::failed, {}};
    }
    if (!value) return {Status::notFound, {}};
    Lookup result{Status::ok, std::string(value)};
    secret_password_free(value);  // wipes the copy libsecret handed out
    return result;
}

SecretStore::Status LibsecretSecretStore::set(std::string_view key, std::string_view value) {
    if (!isAvailable()) return Status::unavailable;
    const std::string keyText(key);
    const std::string valueText(value);
    const std::string label = "Corvanta: " + keyText;
    ErrorHolder error;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 valueText.c_str(), nullptr, error.out(), "key",
                                                 keyText.c_str(), nullptr);
    if (error || !stored) {
        logFailure("store", key, error);
        return Status::failed;
    }
    return Status::ok;
}

SecretStore::Status LibsecretSecretStore::remove(std::string_view key) {
    if (!isAvailable()) return Status::unavailable;
    const std::string keyText(key);
    ErrorHolder error;
    secret_password_clear_sync(schema(), nullptr, error.out(), "key", keyText.c_str(), nullptr);
    if (error) {
        logFailure("removal", key, error);
        return Status::failed;
    }
    return Status::ok;
}

}  // namespace corvanta
