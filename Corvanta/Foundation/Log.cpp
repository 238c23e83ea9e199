#include "Foundation/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace corvanta {

namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}
}  // namespace

std::string formatLogLine(std::string_view component, std::string_view message) {
    std::string line;
    line.reserve(component.size() + message.size() + 3);
    if (!component.empty()) {
        line += '[';
        line += component;
        line += "] ";
    }
    for (char c : message) {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return line;
}

void log(std::string_view component, std::string_view message) {
    std::string line = formatLogLine(component, message);
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

struct ScopedLogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

ScopedLogCapture::ScopedLogCapture() : state_(std::make_shared<State>()) {
    previous_ = setLogSink([state = state_](const std::string& line) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back(line);
    });
}

ScopedLogCapture::~ScopedLogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> ScopedLogCapture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool ScopedLogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& line : state_->lines) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace corvanta
