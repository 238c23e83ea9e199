#pragma once

#include "Platform/PrimarySelection.h"

#include <vector>

namespace corvanta {

// A primary selection a test drives: announce() reports an owner change as the watcher would,
// and readText() answers with the text the test set. Main loop only.
class FakePrimarySelection final : public PrimarySelection {
public:
    bool start(OwnerHandler handler) override {
        handler_ = std::move(handler);
        return available;
    }
    void stop() override { handler_ = nullptr; }
    bool ownedBySelf() override { return selfOwned; }
    Task<std::optional<std::string>> readText(std::size_t maxBytes, std::chrono::milliseconds) override {
        ++reads;
        if (!text || text->size() > maxBytes) co_return std::nullopt;
        co_return text;
    }

    // Hands an owner change to the handler; with `text`, that becomes the selection's text.
    void announce(PrimaryOwnerChange change, std::optional<std::string> newText = std::nullopt) {
        if (newText) text = std::move(newText);
        if (handler_) handler_(change);
    }
    bool watching() const { return static_cast<bool>(handler_); }

    std::optional<std::string> text;
    bool selfOwned = false;
    bool available = true;
    int reads = 0;

private:
    OwnerHandler handler_;
};

}  // namespace corvanta
