#include "Platform/Fake/FakeSecretStore.h"

namespace corvanta {

std::optional<SecretStore::Status> FakeSecretStore::refusal() const {
    if (!available_) return Status::unavailable;
    if (failing_) return Status::failed;
    return std::nullopt;
}

bool FakeSecretStore::isAvailable() {
    std::lock_guard lock(mutex_);
    return available_;
}

SecretStore::Lookup FakeSecretStore::get(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!available_) return {Status::unavailable, {}};
    auto found = values_.find(key);
    if (found == values_.end()) return {Status::notFound, {}};
    return {Status::ok, found->second};
}

SecretStore::Status FakeSecretStore::set(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (auto status = refusal()) return *status;
    values_.insert_or_assign(std::string(key), std::string(value));
    return Status::ok;
}

SecretStore::Status FakeSecretStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (auto status = refusal()) return *status;
    if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
    return Status::ok;
}

void FakeSecretStore::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakeSecretStore::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

std::optional<std::string> FakeSecretStore::stored(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::map<std::string, std::string> FakeSecretStore::contents() const {
    std::lock_guard lock(mutex_);
    return {values_.begin(), values_.end()};
}

int FakeSecretStore::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

}  // namespace corvanta
