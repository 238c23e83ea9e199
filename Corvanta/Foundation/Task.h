#pragma once

// Coroutines on the main loop.
//
// A Task<T> is a lazily started coroutine that lives on a MainLoop. Inside it:
//
//   co_await sleepFor(350ms);                        // a timer on the loop
//   auto fetch = [url](std::stop_token stop) { return fetchPage(url, stop); };
//   auto page = co_await onWorker(std::move(fetch)); // a blocking call on a worker thread; its
//                                                    // result or exception comes back on the loop
//   int n = co_await countWords(page);               // another Task<int>
//   std::stop_token stop = co_await currentStopToken();
//   co_await throwIfCancelled();
//
// A flow is started with spawn(), which returns a TaskHandle:
//
//   Task<int> countWords(std::string text);
//   Task<void> refresh(Model& model, std::string url) {
//       co_await sleepFor(std::chrono::milliseconds(350));
//       auto fetch = [url](std::stop_token stop) { return fetchPage(url, stop); };
//       std::string page = co_await onWorker(std::move(fetch));
//       model.words.set(co_await countWords(std::move(page)));
//   }
//
//   TaskHandle current = spawn(loop, refresh(model, url), [](Outcome<void> outcome) {
//       if (!outcome.succeeded() && !outcome.cancelled()) log("Model", "refresh failed");
//   });
//   ...
//   current.cancel();   // a newer refresh replaces this one
//
// Rules:
// - Everything here runs on the loop's thread, except the worker functions and
//   TaskHandle::cancel(), which may be called from any thread.
// - spawn() only schedules: the task starts on the next loop turn. Its completion callback runs
//   on the loop when it finishes - with its value, its exception, or a CancellationError.
// - Cancellation is cooperative. cancel() requests stop on the task's std::stop_source: worker
//   functions see it through their std::stop_token; a pending sleep or worker await wakes on the
//   next loop turn and throws CancellationError at the co_await (without waiting for the worker,
//   whose late result is dropped); sleeps and worker awaits started after the request throw at
//   once. A task that catches CancellationError keeps running until it returns.
// - A worker function is moved to its own thread and may outlive the task that awaits it (after
//   cancellation): capture by value what it needs, never the task's locals by reference. The
//   thread is known to WorkerRegistry::shared() until it ends (see Foundation/WorkerRegistry.h).
// - Write tasks as functions taking their parameters by value. A lambda coroutine's captures
//   die with the lambda, long before the task finishes.
// - Dropping a TaskHandle does not stop the task. Destroying the loop destroys every task still
//   waiting on it (running its locals' destructors on the loop's thread); such a task ends as
//   Cancelled without calling its completion callback.
// - Completion callbacks must not throw.
// - Compiler pitfall (GCC 12, the system compiler): a lambda or a brace-initialised temporary
//   written inside a co_await expression is destroyed twice (GCC also destroys a bitwise copy),
//   so whatever it owns is released twice. Give such objects a name before the co_await, as
//   `fetch` above. Lambdas capturing nothing or only references and plain values are safe
//   inline, and so are temporaries made by a constructor or function call.

#include <cassert>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Foundation/MainLoop.h"
#include "Foundation/WorkerRegistry.h"

namespace corvanta {

// Thrown at the await point of a cancelled task.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("task cancelled") {}
};

enum class TaskStatus { Running, Succeeded, Failed, Cancelled };

namespace detail {
struct Unit {};
template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, Unit, T>;
bool isCancellation(const std::exception_ptr& error) noexcept;
}  // namespace detail

// How a task ended: its value or its exception.
template <class T>
class Outcome {
public:
    static Outcome success(detail::ValueOf<T> value) { return Outcome(std::in_place_index<0>, std::move(value)); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::in_place_index<1>, std::move(error)); }

    bool succeeded() const noexcept { return state_.index() == 0; }
    // True when the task ended with a CancellationError.
    bool cancelled() const noexcept { return detail::isCancellation(error()); }
    // The exception the task ended with; null on success.
    std::exception_ptr error() const noexcept {
        const auto* error = std::get_if<1>(&state_);
        return error != nullptr ? *error : nullptr;
    }
    // The value; rethrows the task's exception.
    std::add_lvalue_reference_t<T> value() & {
        rethrowIfFailed();
        if constexpr (std::is_void_v<T>) return;
        else return std::get<0>(state_);
    }
    T take() && {
        rethrowIfFailed();
        if constexpr (std::is_void_v<T>) return;
        else return std::move(std::get<0>(state_));
    }

private:
    template <std::size_t I, class V>
    Outcome(std::in_place_index_t<I> index, V&& value) : state_(index, std::forward<V>(value)) {}
    void rethrowIfFailed() const {
        if (auto failure = error()) std::rethrow_exception(failure);
    }

    std::variant<detail::ValueOf<T>, std::exception_ptr> state_;
};

template <class T>
class Task;

namespace detail {

class TaskRunner;

// The state a spawned task shares with its handles.
struct TaskControl {
    std::stop_source stop;
    TaskStatus status = TaskStatus::Running;
    std::exception_ptr error;

    // Records the end of the task: success when `failure` is null.
    void finish(std::exception_ptr failure) noexcept;
};

struct PromiseBase {
    TaskRunner* runner = nullptr;             // set when spawned or awaited
    std::coroutine_handle<> continuation;     // the awaiting task, if any

    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> finished) const noexcept {
            const std::coroutine_handle<> next = finished.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }
};

template <class P>
TaskRunner& runnerOf(std::coroutine_handle<P> awaiting) {
    static_assert(std::is_base_of_v<PromiseBase, P>, "only a Task can await this");
    assert(awaiting.promise().runner != nullptr && "a Task runs only once spawned or awaited");
    return *awaiting.promise().runner;
}

template <class T>
struct Promise;

template <class T>
struct PromiseStorage : PromiseBase {
    std::optional<Outcome<T>> outcome;

    Task<T> get_return_object() noexcept;
    void unhandled_exception() noexcept { outcome.emplace(Outcome<T>::failure(std::current_exception())); }
};

template <class T>
struct Promise : PromiseStorage<T> {
    void return_value(T value) { this->outcome.emplace(Outcome<T>::success(std::move(value))); }
};

template <>
struct Promise<void> : PromiseStorage<void> {
    void return_void() { outcome.emplace(Outcome<void>::success({})); }
};

struct TaskAccess {
    template <class T>
    static std::coroutine_handle<Promise<T>> release(Task<T>& task) noexcept {
        return std::exchange(task.handle_, {});
    }
};

// Runs a task as part of the awaiting one: same runner, same stop token.
template <class T>
class TaskAwaiter {
public:
    explicit TaskAwaiter(Task<T> task) : task_(std::move(task)) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        auto child = task_.handle_;
        child.promise().runner = &runnerOf(parent);
        child.promise().continuation = parent;
        return child;
    }
    T await_resume() { return std::move(*task_.handle_.promise().outcome).take(); }

private:
    Task<T> task_;
};

// Owns a spawned task's coroutine frame. It lives as long as something can still resume the
// task (a pending timer, worker result, cancellation wake-up or the resumption in progress);
// when the last of those goes away unrun, the frame is destroyed.
class TaskRunner : public std::enable_shared_from_this<TaskRunner> {
public:
    TaskRunner(MainLoop& loop, std::shared_ptr<TaskControl> control);
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    MainLoop& loop() const noexcept { return loop_; }
    const std::shared_ptr<LoopLink>& link() const noexcept { return link_; }
    std::stop_token stopToken() const noexcept { return control_->stop.get_token(); }

    // Takes the root frame; `onRootDone` runs once, on the loop, when the root finishes.
    void adopt(std::coroutine_handle<> root, std::function<void()> onRootDone) noexcept;
    // Schedules the first resumption on the loop.
    void start();
    // Resumes the task where it is suspended (the root or a task it awaits). Loop thread only.
    void resume(std::coroutine_handle<> suspended);

private:
    MainLoop& loop_;
    std::shared_ptr<LoopLink> link_;
    std::shared_ptr<TaskControl> control_;
    std::coroutine_handle<> root_;
    std::function<void()> onRootDone_;
    bool finished_ = false;
};

// One suspended await. Whichever source settles it first (its timer or worker, a cancellation,
// the loop going away) resumes or releases the task; later ones find nothing to do.
class Suspension : public std::enable_shared_from_this<Suspension> {
public:
    Suspension(TaskRunner& runner, std::coroutine_handle<> awaiting);
    virtual ~Suspension() = default;
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

    // Resumes the awaiting task unless it was already settled. Loop thread only.
    void resume(bool cancelled);
    // Lets go of the task without resuming it.
    void release();
    bool cancelled() const noexcept { return cancelled_; }

protected:
    // Clean-up when settled, whichever way.
    virtual void settled() {}

private:
    std::shared_ptr<TaskRunner> keepAlive_;
    std::coroutine_handle<> awaiting_;
    bool cancelled_ = false;
};

// Stop callback of a pending await: wakes it on the loop (stop may be requested on any thread).
struct CancelWake {
    std::weak_ptr<Suspension> suspension;
    std::shared_ptr<LoopLink> link;
    void operator()() const noexcept;
};

class SuspendingAwaiter {
public:
    bool await_ready() const noexcept { return false; }

protected:
    SuspendingAwaiter() = default;
    SuspendingAwaiter(const SuspendingAwaiter&) = delete;
    SuspendingAwaiter& operator=(const SuspendingAwaiter&) = delete;

    // False (with the await ending in CancellationError) when stop was already requested.
    bool mayStart(TaskRunner& runner);
    void watchCancellation(TaskRunner& runner, const std::shared_ptr<Suspension>& suspension);
    void throwIfCancelled() const;

    Suspension* suspension_ = nullptr;  // alive while its resumption runs (await_resume)

private:
    bool cancelledEarly_ = false;
    std::optional<std::stop_callback<CancelWake>> cancelWake_;
};

class SleepAwaiter : public SuspendingAwaiter {
public:
    explicit SleepAwaiter(std::chrono::milliseconds delay) : delay_(delay) {}
    template <class P>
    bool await_suspend(std::coroutine_handle<P> awaiting) {
        return suspend(runnerOf(awaiting), awaiting);
    }
    void await_resume() const { throwIfCancelled(); }

private:
    bool suspend(TaskRunner& runner, std::coroutine_handle<> awaiting);
    std::chrono::milliseconds delay_;
};

class WorkerSuspensionBase : public Suspension {
public:
    WorkerSuspensionBase(TaskRunner& runner, std::coroutine_handle<> awaiting);
    ~WorkerSuspensionBase() override;
    // Lets the loop's destruction release the task while the worker still runs.
    void watchLoopClose();
    // Worker thread: hands the stored result to the loop.
    void deliver();

protected:
    void settled() override;

private:
    std::shared_ptr<LoopLink> link_;
    LoopLink::HookToken closeHook_ = 0;
};

template <class R>
class WorkerSuspension final : public WorkerSuspensionBase {
public:
    using WorkerSuspensionBase::WorkerSuspensionBase;
    std::optional<Outcome<R>> result;  // written by the worker before deliver()
};

template <class F>
auto invokeWorker(F& fn, const std::stop_token& stop) {
    if constexpr (std::is_invocable_v<F&, std::stop_token>) return fn(stop);
    else return fn();
}

template <class F>
using WorkerResult = decltype(invokeWorker(std::declval<F&>(), std::declval<const std::stop_token&>()));

template <class F>
Outcome<WorkerResult<F>> runWorker(F& fn, const std::stop_token& stop) noexcept {
    using R = WorkerResult<F>;
    try {
        if constexpr (std::is_void_v<R>) {
            invokeWorker(fn, stop);
            return Outcome<void>::success({});
        } else {
            return Outcome<R>::success(invokeWorker(fn, stop));
        }
    } catch (...) {
        return Outcome<R>::failure(std::current_exception());
    }
}

template <class F>
class WorkerAwaiter : public SuspendingAwaiter {
public:
    using Result = WorkerResult<F>;

    WorkerAwaiter(F fn, std::string name) : fn_(std::move(fn)), name_(std::move(name)) {}

    template <class P>
    bool await_suspend(std::coroutine_handle<P> awaiting) {
        TaskRunner& runner = runnerOf(awaiting);
        if (!mayStart(runner)) return false;
        auto suspension = std::make_shared<WorkerSuspension<Result>>(runner, awaiting);
        suspension->watchLoopClose();
        watchCancellation(runner, suspension);
        try {
            WorkerRegistry::shared().start(std::move(name_), runner.stopToken(),
                                           [fn = std::move(fn_), suspension](std::stop_token stop) mutable {
                                               suspension->result.emplace(runWorker(fn, stop));
                                               suspension->deliver();
                                           });
        } catch (...) {
            suspension->release();
            throw;
        }
        return true;
    }

    Result await_resume() {
        throwIfCancelled();
        auto& result = static_cast<WorkerSuspension<Result>*>(suspension_)->result;
        return std::move(*result).take();
    }

private:
    F fn_;
    std::string name_;
};

// "<file>:<line>" of the code that started a worker: the name the registry lists it under.
std::string workerName(const char* file, unsigned line);

struct StopTokenAwaiter {
    std::stop_token token;
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        token = runnerOf(awaiting).stopToken();
        return false;
    }
    std::stop_token await_resume() const noexcept { return token; }
};

struct CancellationCheck : StopTokenAwaiter {
    void await_resume() const {
        if (token.stop_requested()) throw CancellationError();
    }
};

}  // namespace detail

// A coroutine on the main loop. Move-only; started by spawn() or by co_await from another task.
// Destroying a Task that never started destroys its frame without running it.
template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    // Runs this task inside the awaiting one; yields its value or rethrows its exception.
    detail::TaskAwaiter<T> operator co_await() && {
        if (!handle_) throw std::logic_error("co_await on an empty Task");
        return detail::TaskAwaiter<T>(std::move(*this));
    }

private:
    friend struct detail::PromiseStorage<T>;
    friend struct detail::TaskAccess;
    friend class detail::TaskAwaiter<T>;

    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
    void reset() noexcept {
        if (handle_) std::exchange(handle_, {}).destroy();
    }

    std::coroutine_handle<promise_type> handle_;
};

template <class T>
Task<T> detail::PromiseStorage<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(static_cast<Promise<T>&>(*this)));
}

// Follows a spawned task. Copies share the task; dropping every copy leaves the task running.
// Loop thread only, except cancel().
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskControl> control) : control_(std::move(control)) {}

    // False for a default-constructed handle.
    explicit operator bool() const noexcept { return control_ != nullptr; }
    // Requests cancellation (any thread). No effect on an empty handle or a finished task.
    void cancel() const noexcept;
    bool isRunning() const noexcept;
    // The task's state; throws std::logic_error on an empty handle.
    TaskStatus status() const;
    // The exception the task ended with (CancellationError when cancelled); null otherwise.
    std::exception_ptr error() const noexcept;
    // The task's stop token, e.g. to tie a related operation to the task's lifetime.
    std::stop_token stopToken() const noexcept;

private:
    std::shared_ptr<detail::TaskControl> control_;
};

// Starts `task` on `loop` at the next loop turn. `onDone`, if given, runs on the loop when the
// task finishes (succeeded, failed or cancelled). Throws std::invalid_argument on an empty Task.
template <class T>
TaskHandle spawn(MainLoop& loop, Task<T> task, std::type_identity_t<std::function<void(Outcome<T>)>> onDone = {}) {
    auto control = std::make_shared<detail::TaskControl>();
    auto runner = std::make_shared<detail::TaskRunner>(loop, control);
    const auto root = detail::TaskAccess::release(task);
    if (!root) throw std::invalid_argument("spawn: empty Task");
    root.promise().runner = runner.get();
    runner->adopt(root, [root, control, onDone = std::move(onDone)] {
        Outcome<T> outcome = std::move(*root.promise().outcome);
        control->finish(outcome.error());
        if (onDone) onDone(std::move(outcome));
    });
    runner->start();
    return TaskHandle(std::move(control));
}

// Suspends the task for `delay` on the loop's clock.
inline detail::SleepAwaiter sleepFor(std::chrono::milliseconds delay) { return detail::SleepAwaiter(delay); }

// Runs `fn` on a new worker thread and resumes with its result (or rethrows its exception) on the
// loop. `fn` takes a std::stop_token or nothing; see the rules above on captures. The thread is
// listed in WorkerRegistry::shared() under the file and line of the call; its token fires when the
// task is cancelled or when the application stops its workers at quit.
// (The call's place comes from the compiler's built-ins: clang 14 with libstdc++ has no
// std::source_location.)
template <class F>
detail::WorkerAwaiter<std::decay_t<F>> onWorker(F&& fn, const char* file = __builtin_FILE(),
                                                unsigned line = __builtin_LINE()) {
    static_assert(!std::is_reference_v<detail::WorkerResult<std::decay_t<F>>>,
                  "a worker function returns a value, not a reference");
    return detail::WorkerAwaiter<std::decay_t<F>>(std::forward<F>(fn), detail::workerName(file, line));
}

// The running task's stop token.
inline detail::StopTokenAwaiter currentStopToken() { return {}; }

// Throws CancellationError if the running task was cancelled.
inline detail::CancellationCheck throwIfCancelled() { return {}; }

}  // namespace corvanta
