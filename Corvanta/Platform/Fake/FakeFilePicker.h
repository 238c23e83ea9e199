#pragma once

#include <utility>
#include <vector>

#include "Platform/FilePicker.h"

namespace corvanta {

// A file picker for tests: it keeps the requests and answers the open one when the test says so.
class FakeFilePicker : public FilePicker {
public:
    void pickFile(const FilePickerRequest& request, Callback done) override {
        requests_.push_back(request);
        pending_ = std::move(done);
    }

    const std::vector<FilePickerRequest>& requests() const { return requests_; }
    bool isOpen() const { return static_cast<bool>(pending_); }
    // Closes the open dialog with `chosen` (nullopt: cancelled).
    void answer(std::optional<std::filesystem::path> chosen) {
        if (auto done = std::exchange(pending_, nullptr)) done(std::move(chosen));
    }

private:
    std::vector<FilePickerRequest> requests_;
    Callback pending_;
};

}  // namespace corvanta
