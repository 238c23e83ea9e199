#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/SystemPermissions.h"

namespace corvanta {

// Scripted statuses; records the requests in order and counts the status reads.
class FakeSystemPermissions final : public SystemPermissions {
public:
    Statuses statuses() override {
        ++reads;
        std::lock_guard lock(mutex_);
        return current_;
    }
    void set(Statuses statuses) {
        std::lock_guard lock(mutex_);
        current_ = statuses;
    }
    void requestAccessibility() override { requests.emplace_back("accessibility"); }
    void requestScreenRecording() override { requests.emplace_back("screenRecording"); }
    void requestMicrophone() override { requests.emplace_back("microphone"); }

    std::atomic<int> reads{0};
    std::vector<std::string> requests;

private:
    std::mutex mutex_;
    Statuses current_{true, true, true};
};

}  // namespace corvanta
