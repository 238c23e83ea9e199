#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvanta {

// Keeps a subscription alive; unsubscribes when destroyed or reset(). Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept : unsubscribe_(std::exchange(other.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            unsubscribe_ = std::exchange(other.unsubscribe_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() noexcept {
        if (auto unsubscribe = std::exchange(unsubscribe_, nullptr)) unsubscribe();
    }
    explicit operator bool() const noexcept { return static_cast<bool>(unsubscribe_); }

private:
    std::function<void()> unsubscribe_;
};

// An observable value: a new subscriber receives the current value at once, then every value
// passed to set() (each set() notifies, equal or not).
//
// Main-loop only (no locking). Callbacks may unsubscribe themselves or others, subscribe new
// observers, call set() or destroy the Published: an observer added during a notification gets
// the current value from subscribe() and not that notification; when a callback sets a newer
// value, the older notification stops and the newer one reaches every observer.
template <class T>
class Published {
public:
    using Callback = std::function<void(const T&)>;

    explicit Published(T initial = T()) : state_(std::make_shared<State>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const noexcept { return state_->value; }

    void set(T value) {
        const auto state = state_;  // a callback may destroy this object
        state->value = std::move(value);
        const std::uint64_t version = ++state->version;
        const T current = state->value;
        const auto subscribers = state->subscribers;
        for (const auto& subscriber : subscribers) {
            if (state->version != version) return;  // superseded by a newer set()
            if (subscriber->active) subscriber->callback(current);
        }
    }

    [[nodiscard]] Subscription subscribe(Callback callback) {
        auto subscriber = std::make_shared<Subscriber>(std::move(callback));
        state_->subscribers.push_back(subscriber);
        Subscription subscription(
            [weakState = std::weak_ptr<State>(state_), weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
                const auto subscriber = weakSubscriber.lock();
                if (!subscriber) return;
                subscriber->active = false;
                if (const auto state = weakState.lock()) std::erase(state->subscribers, subscriber);
            });
        const T current = state_->value;
        subscriber->callback(current);
        return subscription;
    }

    std::size_t subscriberCount() const noexcept { return state_->subscribers.size(); }

private:
    struct Subscriber {
        explicit Subscriber(Callback cb) : callback(std::move(cb)) {}
        Callback callback;
        bool active = true;
    };
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        T value;
        std::uint64_t version = 0;
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };

    std::shared_ptr<State> state_;
};

// An event without a value: subscribers are called by every notify(), never at subscription.
// Main-loop only, with the reentrancy rules of Published.
class Notifier {
public:
    void notify() { count_.set(count_.value() + 1); }

    [[nodiscard]] Subscription subscribe(std::function<void()> callback) {
        auto initial = std::make_shared<bool>(true);
        return count_.subscribe([callback = std::move(callback), initial](std::uint64_t) {
            if (std::exchange(*initial, false)) return;  // Published hands over its current value first
            callback();
        });
    }

private:
    Published<std::uint64_t> count_{0};
};

}  // namespace corvanta
