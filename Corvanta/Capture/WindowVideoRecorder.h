#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Capture/ContextCapturer.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Task.h"

namespace corvanta {

// Collects screenshots of the focused window at a fixed interval (a short "video" of what the
// user does), through the context capturer and its screenshot settings. Main loop only.
class WindowVideoRecorder {
public:
    WindowVideoRecorder(MainLoop& loop, ContextCapturer& capturer,
                        std::chrono::milliseconds frameInterval = std::chrono::milliseconds(500), int maxFrames = 24);
    ~WindowVideoRecorder();
    WindowVideoRecorder(const WindowVideoRecorder&) = delete;
    WindowVideoRecorder& operator=(const WindowVideoRecorder&) = delete;

    // Drops earlier frames and captures one frame now and one after every interval until
    // maxFrames are collected or stop() is called. No effect while capturing.
    void start();
    // Ends the capture and hands over the frames collected (JPEG bytes, oldest first).
    std::vector<std::string> stop();

    bool isCapturing() const { return capturing_; }
    const std::vector<std::string>& frames() const { return frames_; }
    std::chrono::milliseconds frameInterval() const { return frameInterval_; }
    int maxFrames() const { return maxFrames_; }

private:
    Task<void> captureFrames();

    MainLoop& loop_;
    ContextCapturer& capturer_;
    std::chrono::milliseconds frameInterval_;
    int maxFrames_;
    std::vector<std::string> frames_;
    TaskHandle captureTask_;
    bool capturing_ = false;
};

}  // namespace corvanta
