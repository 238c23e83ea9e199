#include "Foundation/MainLoop.h"

#include <utility>

namespace corvanta {

MainLoop::MainLoop() : link_(std::make_shared<LoopLink>(*this)) {}

MainLoop::~MainLoop() { closeLink(); }

void MainLoop::closeLink() { link_->close(); }

LoopLink::LoopLink(MainLoop& loop) : loop_(&loop) {}

bool LoopLink::post(MainLoop::Job job) {
    std::lock_guard lock(mutex_);
    if (loop_ == nullptr) return false;
    loop_->post(std::move(job));
    return true;
}

LoopLink::HookToken LoopLink::onClose(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    const HookToken token = nextToken_++;
    if (loop_ != nullptr) hooks_.emplace(token, std::move(hook));
    return token;
}

void LoopLink::removeOnClose(HookToken token) {
    std::lock_guard lock(mutex_);
    hooks_.erase(token);
}

void LoopLink::close() {
    std::map<HookToken, std::function<void()>> hooks;
    {
        // Waits for a post in progress on another thread, so none reaches a dying loop.
        std::lock_guard lock(mutex_);
        loop_ = nullptr;
        hooks.swap(hooks_);
    }
    for (auto& [token, hook] : hooks) hook();
}

}  // namespace corvanta
