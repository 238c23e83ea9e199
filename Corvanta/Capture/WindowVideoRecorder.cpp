#include "Capture/WindowVideoRecorder.h"

#include <utility>

namespace corvanta {

WindowVideoRecorder::WindowVideoRecorder(MainLoop& loop, ContextCapturer& capturer,
                                         std::chrono::milliseconds frameInterval, int maxFrames)
    : loop_(loop), capturer_(capturer), frameInterval_(frameInterval), maxFrames_(maxFrames) {}

WindowVideoRecorder::~WindowVideoRecorder() {
    captureTask_.cancel();
}

void WindowVideoRecorder::start() {
    if (capturing_) return;
    capturing_ = true;
    frames_.clear();
    captureTask_ = spawn(loop_, captureFrames());
}

std::vector<std::string> WindowVideoRecorder::stop() {
    capturing_ = false;
    captureTask_.cancel();
    captureTask_ = TaskHandle();
    return std::exchange(frames_, {});
}

Task<void> WindowVideoRecorder::captureFrames() {
    while (static_cast<int>(frames_.size()) < maxFrames_) {
        auto frame = co_await capturer_.captureScreenshot();
        co_await throwIfCancelled();  // stopped while the frame was on its way
        if (frame) frames_.push_back(std::move(*frame));
        if (static_cast<int>(frames_.size()) >= maxFrames_) break;
        co_await sleepFor(frameInterval_);
    }
    capturing_ = false;
}

}  // namespace corvanta
