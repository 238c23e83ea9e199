#pragma once

#include "Platform/GlobalInputSource.h"

#include <optional>
#include <string>

namespace corvanta {

// A global event source that tests drive by hand: send() hands an event to the key handler the
// way the real source does on the main loop and returns whether it was swallowed — which, as on
// the desktop, only a key-down of a swallowable chord can be. Main loop only.
class FakeGlobalInputSource : public GlobalInputSource {
public:
    void start(KeyHandler keyHandler, MouseHandler mouseHandler = {}) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    void setSwallowableChords(std::vector<HotkeyConfig> chords) override { chords_ = std::move(chords); }
    PointerState pointerState() override { return pointer_; }

    // Delivers a key event. Nothing happens (false) while stopped.
    bool send(const GlobalInputEvent& event);
    // Delivers a mouse event, and a left-mouse-up to the key handler as the real source does.
    void sendMouse(const GlobalMouseEvent& event);

    const std::vector<HotkeyConfig>& chords() const { return chords_; }
    void setPointerState(PointerState state) { pointer_ = state; }
    // start() throws GlobalInputError with this message (nullopt: it starts).
    void setStartFailure(std::optional<std::string> message) { startFailure_ = std::move(message); }

private:
    bool isSwallowable(const GlobalInputEvent& event) const;

    KeyHandler keyHandler_;
    MouseHandler mouseHandler_;
    bool running_ = false;
    std::vector<HotkeyConfig> chords_;
    PointerState pointer_;
    std::optional<std::string> startFailure_;
};

}  // namespace corvanta
