#pragma once

#include <functional>
#include <memory>

#include "Foundation/MainLoop.h"
#include "Platform/PrimarySelection.h"

namespace corvanta {

// The X11 PRIMARY selection.
//
// Owner changes come from XFixes selection notifications, read on a thread of its own with its
// own display connection and handed to the main loop; each says whether the new owner is a window
// of the same display client as the active window (the frontmost application). A read converts
// PRIMARY to UTF8_STRING on a worker with a connection of its own and a short deadline, accepts the
// incremental transfer of a large selection only up to the byte limit, and gives up on an owner that
// does not answer. Reads never go through the toolkit's clipboard on the GUI thread, which would
// wait for a slow owner. Without a display or XFixes, start() returns false and reads give nothing.
class X11PrimarySelection final : public PrimarySelection {
public:
    // `ownedBySelf` answers, on the main loop, whether this program owns PRIMARY (null: never).
    explicit X11PrimarySelection(MainLoop& loop, std::function<bool()> ownedBySelf = {});
    ~X11PrimarySelection() override;
    X11PrimarySelection(const X11PrimarySelection&) = delete;
    X11PrimarySelection& operator=(const X11PrimarySelection&) = delete;

    bool start(OwnerHandler handler) override;
    void stop() override;
    bool ownedBySelf() override { return ownedBySelf_ && ownedBySelf_(); }
    Task<std::optional<std::string>> readText(std::size_t maxBytes, std::chrono::milliseconds timeout) override;

    // The blocking read behind readText(), for any thread.
    static std::optional<std::string> readTextNow(std::size_t maxBytes, std::chrono::milliseconds timeout);

    class Watcher;

private:
    MainLoop& loop_;
    std::function<bool()> ownedBySelf_;
    std::shared_ptr<Watcher> watcher_;
};

}  // namespace corvanta
