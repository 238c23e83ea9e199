#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace corvanta {

// Why an operation did not succeed: a one-line message for logs and users, and the errno value
// when the failure came from the operating system (0 otherwise), so callers can tell, say, a
// missing file (ENOENT) from an unreadable one.
struct Failure {
    std::string message;
    int errorNumber = 0;
};

// Either a value or a Failure. Reading the value of a failed result (or the failure of a
// successful one) throws std::logic_error instead of invoking undefined behaviour.
template <class T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}
    Expected(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& {
        requireValue();
        return std::get<T>(state_);
    }
    T& value() & {
        requireValue();
        return std::get<T>(state_);
    }
    T&& value() && {
        requireValue();
        return std::get<T>(std::move(state_));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    T valueOr(T fallback) const& { return ok() ? std::get<T>(state_) : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::get<T>(std::move(state_)) : std::move(fallback); }

    const Failure& error() const {
        if (ok()) throw std::logic_error("Expected holds a value, not a failure");
        return std::get<Failure>(state_);
    }

private:
    void requireValue() const {
        if (!ok()) throw std::logic_error("Expected holds a failure: " + std::get<Failure>(state_).message);
    }

    std::variant<T, Failure> state_;
};

// Success without a value, or a Failure.
template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Failure& error() const {
        if (ok()) throw std::logic_error("Expected holds success, not a failure");
        return *failure_;
    }

private:
    std::optional<Failure> failure_;
};

}  // namespace corvanta
