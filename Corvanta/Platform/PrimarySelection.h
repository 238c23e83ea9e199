#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Task.h"

namespace corvanta {

// A change of the owner of the desktop's primary selection (the text most recently selected in
// any application, Linux: PRIMARY).
struct PrimaryOwnerChange {
    std::uint64_t owner = 0;       // the owning window; 0 when nobody owns the selection now
    std::uint64_t serverTime = 0;  // when the owner took it, in the display server's clock
    // The owner is a window of the application whose window is active (the same display client).
    bool ownerIsActiveApplication = false;

    friend bool operator==(const PrimaryOwnerChange&, const PrimaryOwnerChange&) = default;
};

// Watches and reads the primary selection. Reading it sends no key to anybody and leaves the
// clipboard alone, so it is the cheapest way to learn what the user just selected.
//
// start(), stop() and ownedBySelf() belong to the main loop; the owner handler runs there.
class PrimarySelection {
public:
    using OwnerHandler = std::function<void(const PrimaryOwnerChange&)>;

    virtual ~PrimarySelection() = default;

    // Starts reporting owner changes; false when the session cannot report them. Starting again
    // replaces the handler.
    virtual bool start(OwnerHandler handler) = 0;
    virtual void stop() = 0;

    // True while this program itself owns the selection (text selected in one of our windows):
    // reading it then would only read our own text back.
    virtual bool ownedBySelf() = 0;

    // The selection as UTF-8 text, read off the main loop: nothing when nobody owns it, the owner
    // does not answer within `timeout`, offers no text, or offers more than `maxBytes`.
    virtual Task<std::optional<std::string>> readText(std::size_t maxBytes, std::chrono::milliseconds timeout) = 0;
};

}  // namespace corvanta
