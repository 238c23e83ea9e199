#pragma once

// A one-shot result that any number of tasks can await (Foundation/Task.h).
//
//   auto done = Completion<std::string>::create();
//   startSomething([done](std::string url) { done->succeed(std::move(url)); });   // on the loop
//   std::string url = co_await done->wait();                                       // in a task
//
// Settling resumes every waiter on a later loop turn with a copy of the value or the exception;
// awaiting a settled completion returns at once. A waiting task that is cancelled ends its wait
// with CancellationError without settling the completion. Loop thread only.

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/Task.h"

namespace corvanta {

template <class T>
class Completion : public std::enable_shared_from_this<Completion<T>> {
public:
    static std::shared_ptr<Completion> create() { return std::shared_ptr<Completion>(new Completion()); }

    bool settled() const { return outcome_.has_value(); }

    // Settles with a value (ignored once settled).
    template <class... V>
    void succeed(V&&... value) {
        settle(Outcome<T>::success(detail::ValueOf<T>{std::forward<V>(value)...}));
    }
    // Settles with an exception (ignored once settled).
    void fail(std::exception_ptr error) { settle(Outcome<T>::failure(std::move(error))); }

    void settle(Outcome<T> outcome) {
        if (outcome_) return;
        outcome_.emplace(std::move(outcome));
        std::vector<std::shared_ptr<detail::WorkerSuspension<T>>> waiters = std::move(waiters_);
        waiters_.clear();
        for (const auto& waiter : waiters) {
            waiter->result.emplace(*outcome_);
            waiter->deliver();
        }
    }

    class Awaiter : public detail::SuspendingAwaiter {
    public:
        explicit Awaiter(std::shared_ptr<Completion> completion) : completion_(std::move(completion)) {}
        bool await_ready() const noexcept { return completion_->settled(); }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> awaiting) {
            detail::TaskRunner& runner = detail::runnerOf(awaiting);
            if (!mayStart(runner)) return false;
            auto suspension = std::make_shared<detail::WorkerSuspension<T>>(runner, awaiting);
            suspension->watchLoopClose();
            watchCancellation(runner, suspension);
            completion_->waiters_.push_back(suspension);
            return true;
        }
        T await_resume() {
            if (suspension_ == nullptr) {
                throwIfCancelled();
                Outcome<T> copy = *completion_->outcome_;
                return std::move(copy).take();
            }
            throwIfCancelled();
            auto& result = static_cast<detail::WorkerSuspension<T>*>(suspension_)->result;
            return std::move(*result).take();
        }

    private:
        std::shared_ptr<Completion> completion_;
    };

    // Awaits the result: the value, or the exception rethrown.
    Awaiter wait() { return Awaiter(this->shared_from_this()); }

private:
    Completion() = default;

    std::optional<Outcome<T>> outcome_;
    // Held until settled; a waiter that was cancelled or released meanwhile ignores the delivery.
    std::vector<std::shared_ptr<detail::WorkerSuspension<T>>> waiters_;
};

}  // namespace corvanta
