#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace corvanta {

// Diagnostics are single lines on standard error that start with a bracketed component tag,
// e.g. log("AIService", "request failed: timeout") prints "[AIService] request failed: timeout".
// Line breaks inside the message are flattened so every diagnostic stays one line. An empty
// component prints the message without a tag.
void log(std::string_view component, std::string_view message);

// Formats the line that log() writes (without the trailing newline).
std::string formatLogLine(std::string_view component, std::string_view message);

// Redirects diagnostics to a sink (tests capture lines this way). Passing an empty function
// restores standard error. Returns the previous sink.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);

// Captures every diagnostic line while it is alive, then restores the previous sink.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    LogSink previous_;
};

}  // namespace corvanta
