#pragma once

#include <chrono>
#include <memory>

#include "Foundation/MainLoop.h"
#include "Platform/GlobalInputSource.h"
#include "Platform/Linux/X11Connection.h"

namespace corvanta {

// The session's keyboard and mouse on an X11 display.
//
// - Swallowing: every swallowable chord is grabbed on the root window with XGrabKey, under every
//   combination of Caps Lock, NumLock and ScrollLock, in synchronous keyboard mode. A grabbed
//   press freezes the keyboard until the key handler has answered on the main loop: "swallow"
//   lets the keyboard go on with the press kept here, "pass" replays it to the focused window as
//   if nothing had grabbed it (so does a handler that has not answered within the decision time,
//   defaultDecisionTimeout unless the owner gives another).
//   A chord another client already holds is logged and only observed.
// - Observing: XInput2 raw events (XI 2.1) see every key and button, even while another client
//   holds a grab; without XInput2 the RECORD extension is the fallback. Modifier changes come
//   from XKB state notifications. A key held down (auto-repeat) is reported once.
// - Keys are resolved through XKB key names (Platform/Linux/X11Keymap.h); a keyboard-layout
//   change re-resolves the grabs when it really moved a key.
//
// Events are read on a thread of its own with its own connection and reach the handlers on the
// main loop. Everything public is main loop only.
class X11GlobalInputSource final : public GlobalInputSource {
public:
    enum class Observation { automatic, xinput2, record };

    static constexpr std::chrono::milliseconds defaultDecisionTimeout{500};

    explicit X11GlobalInputSource(MainLoop& loop, Observation observation = Observation::automatic,
                                  std::chrono::milliseconds decisionTimeout = defaultDecisionTimeout);
    ~X11GlobalInputSource() override;
    X11GlobalInputSource(const X11GlobalInputSource&) = delete;
    X11GlobalInputSource& operator=(const X11GlobalInputSource&) = delete;

    void start(KeyHandler keyHandler, MouseHandler mouseHandler = {}) override;
    void stop() override;
    bool isRunning() const override;
    void setSwallowableChords(std::vector<HotkeyConfig> chords) override;
    PointerState pointerState() override;

    class Worker;

private:
    MainLoop& loop_;
    Observation observation_;
    std::chrono::milliseconds decisionTimeout_;
    std::vector<HotkeyConfig> chords_;
    std::shared_ptr<Worker> worker_;
    std::unique_ptr<x11::Connection> queries_;
};

}  // namespace corvanta
