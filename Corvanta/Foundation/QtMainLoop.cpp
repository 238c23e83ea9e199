#include "Foundation/QtMainLoop.h"

#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace corvanta {

// Lives on the loop's thread: the target of queued calls and the owner of the timers.
class QtMainLoop::Host : public QObject {
public:
    ~Host() override {
        // Dropping a job may call back into the loop; empty the tables before destroying them.
        auto timers = std::move(timers_);
        timers_.clear();
        qtIds_.clear();
    }

    TimerId start(std::chrono::milliseconds delay, Job job) {
        const int qtId = startTimer(std::max(delay, std::chrono::milliseconds(0)), Qt::PreciseTimer);
        if (qtId == 0) throw std::runtime_error("QtMainLoop: the loop's thread has no event dispatcher");
        const TimerId id = nextId_++;
        timers_.emplace(qtId, Timer{id, std::move(job)});
        qtIds_.emplace(id, qtId);
        return id;
    }

    void stop(TimerId id) {
        const auto found = qtIds_.find(id);
        if (found == qtIds_.end()) return;
        const int qtId = found->second;
        qtIds_.erase(found);
        killTimer(qtId);
        Job dropped = std::move(timers_.at(qtId).job);
        timers_.erase(qtId);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const auto found = timers_.find(event->timerId());
        if (found == timers_.end()) return;
        killTimer(found->first);
        Job job = std::move(found->second.job);
        qtIds_.erase(found->second.id);
        timers_.erase(found);
        job();
    }

private:
    struct Timer {
        TimerId id;
        Job job;
    };
    TimerId nextId_ = 1;
    std::unordered_map<int, Timer> timers_;       // by Qt timer id
    std::unordered_map<TimerId, int> qtIds_;      // our id -> Qt timer id
};

QtMainLoop::QtMainLoop() : host_(std::make_unique<Host>()), start_(std::chrono::steady_clock::now()) {}

QtMainLoop::~QtMainLoop() {
    closeLink();
    // reset() clears host_ before deleting the host, so jobs dropped during the deletion find a
    // loop that ignores them. Deleting the host also discards its queued calls.
    host_.reset();
}

void QtMainLoop::post(Job job) {
    if (!host_) return;
    QMetaObject::invokeMethod(host_.get(), std::move(job), Qt::QueuedConnection);
}

MainLoop::TimerId QtMainLoop::postAfter(std::chrono::milliseconds delay, Job job) {
    if (!host_) return 0;
    Q_ASSERT(QThread::currentThread() == host_->thread());
    return host_->start(delay, std::move(job));
}

void QtMainLoop::cancel(TimerId id) {
    if (!host_) return;
    Q_ASSERT(QThread::currentThread() == host_->thread());
    host_->stop(id);
}

std::chrono::milliseconds QtMainLoop::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
}

}  // namespace corvanta
