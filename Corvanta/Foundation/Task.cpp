#include "Foundation/Task.h"

#include <string_view>

namespace corvanta {
namespace detail {

bool isCancellation(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

void TaskControl::finish(std::exception_ptr failure) noexcept {
    if (!failure) status = TaskStatus::Succeeded;
    else status = isCancellation(failure) ? TaskStatus::Cancelled : TaskStatus::Failed;
    error = std::move(failure);
}

// --- TaskRunner ---

TaskRunner::TaskRunner(MainLoop& loop, std::shared_ptr<TaskControl> control)
    : loop_(loop), link_(loop.link()), control_(std::move(control)) {}

TaskRunner::~TaskRunner() {
    if (!finished_) control_->finish(std::make_exception_ptr(CancellationError()));
    if (root_) root_.destroy();
}

void TaskRunner::adopt(std::coroutine_handle<> root, std::function<void()> onRootDone) noexcept {
    root_ = root;
    onRootDone_ = std::move(onRootDone);
}

void TaskRunner::start() {
    loop_.post([self = shared_from_this()] { self->resume(self->root_); });
}

void TaskRunner::resume(std::coroutine_handle<> suspended) {
    suspended.resume();
    if (finished_ || !root_.done()) return;
    finished_ = true;
    const auto onRootDone = std::move(onRootDone_);
    onRootDone();
}

// --- Suspension ---

Suspension::Suspension(TaskRunner& runner, std::coroutine_handle<> awaiting)
    : keepAlive_(runner.shared_from_this()), awaiting_(awaiting) {}

void Suspension::resume(bool cancelled) {
    const auto runner = std::move(keepAlive_);
    if (!runner) return;
    cancelled_ = cancelled;
    settled();
    runner->resume(awaiting_);
}

void Suspension::release() {
    const auto runner = std::move(keepAlive_);
    if (runner) settled();
}

void CancelWake::operator()() const noexcept {
    if (auto pending = suspension.lock()) {
        link->post([pending] { pending->resume(true); });
    }
}

// --- Awaiters ---

bool SuspendingAwaiter::mayStart(TaskRunner& runner) {
    cancelledEarly_ = runner.stopToken().stop_requested();
    return !cancelledEarly_;
}

void SuspendingAwaiter::watchCancellation(TaskRunner& runner, const std::shared_ptr<Suspension>& suspension) {
    suspension_ = suspension.get();
    cancelWake_.emplace(runner.stopToken(), CancelWake{suspension, runner.link()});
}

void SuspendingAwaiter::throwIfCancelled() const {
    if (cancelledEarly_ || (suspension_ != nullptr && suspension_->cancelled())) throw CancellationError();
}

namespace {
class SleepSuspension final : public Suspension {
public:
    SleepSuspension(TaskRunner& runner, std::coroutine_handle<> awaiting)
        : Suspension(runner, awaiting), loop_(runner.loop()) {}
    MainLoop::TimerId timer = 0;

protected:
    void settled() override { loop_.cancel(timer); }

private:
    MainLoop& loop_;
};
}  // namespace

bool SleepAwaiter::suspend(TaskRunner& runner, std::coroutine_handle<> awaiting) {
    if (!mayStart(runner)) return false;
    auto suspension = std::make_shared<SleepSuspension>(runner, awaiting);
    suspension->timer = runner.loop().postAfter(delay_, [suspension] { suspension->resume(false); });
    watchCancellation(runner, suspension);
    return true;
}

WorkerSuspensionBase::WorkerSuspensionBase(TaskRunner& runner, std::coroutine_handle<> awaiting)
    : Suspension(runner, awaiting), link_(runner.link()) {}

WorkerSuspensionBase::~WorkerSuspensionBase() { link_->removeOnClose(closeHook_); }

void WorkerSuspensionBase::watchLoopClose() {
    closeHook_ = link_->onClose([weak = weak_from_this()] {
        if (auto pending = weak.lock()) pending->release();
    });
}

void WorkerSuspensionBase::deliver() {
    link_->post([self = shared_from_this()] { self->resume(false); });
}

std::string workerName(const char* file, unsigned line) {
    const std::string_view path(file);
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1)) + ":" + std::to_string(line);
}

void WorkerSuspensionBase::settled() { link_->removeOnClose(closeHook_); }

}  // namespace detail

// --- TaskHandle ---

void TaskHandle::cancel() const noexcept {
    if (control_) control_->stop.request_stop();
}

bool TaskHandle::isRunning() const noexcept { return control_ && control_->status == TaskStatus::Running; }

TaskStatus TaskHandle::status() const {
    if (!control_) throw std::logic_error("TaskHandle::status on an empty handle");
    return control_->status;
}

std::exception_ptr TaskHandle::error() const noexcept { return control_ ? control_->error : nullptr; }

std::stop_token TaskHandle::stopToken() const noexcept { return control_ ? control_->stop.get_token() : std::stop_token(); }

}  // namespace corvanta
