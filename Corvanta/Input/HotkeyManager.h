#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Input/InputState.h"
#include "Platform/GlobalInputEvent.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta {

class GlobalEventMonitors;
class GlobalInputSource;
class HotkeyManager;

// Held while the global hotkeys must stay out of the way (the dashboard records a new chord):
// the source gets no chords to swallow and no event matches a hotkey. Releasing the last pause
// hands the source its chords again. Safe to release after the manager is gone. Main loop only.
class HotkeyPause {
public:
    HotkeyPause() = default;
    ~HotkeyPause() { release(); }
    HotkeyPause(HotkeyPause&& other) noexcept : manager_(std::move(other.manager_)) { other.manager_.reset(); }
    HotkeyPause& operator=(HotkeyPause&& other) noexcept;
    HotkeyPause(const HotkeyPause&) = delete;
    HotkeyPause& operator=(const HotkeyPause&) = delete;

    bool active() const { return !manager_.expired(); }
    void release();

private:
    friend class HotkeyManager;
    explicit HotkeyPause(std::weak_ptr<HotkeyManager*> manager) : manager_(std::move(manager)) {}
    std::weak_ptr<HotkeyManager*> manager_;
};

// What the hotkey listener drives directly: the text-input and cancel hotkeys and the keystroke
// buffer of a text input in progress. The input state machine implements it.
class HotkeyStateTarget {
public:
    virtual ~HotkeyStateTarget() = default;
    virtual InputState currentState() const = 0;
    virtual void startTextListening() = 0;
    virtual void commitTextInput() = 0;
    virtual void cancel() = 0;
    virtual void cancelProcessing() = 0;
    virtual void handleKeyDown(const GlobalInputEvent& event) = 0;
};

// Recognises the global hotkeys in the session's key and mouse stream. The platform's global
// event source feeds every event to handleEvent() on the main loop and swallows the event when it
// returns true. Every key press and release, and every left-button change with its position, also
// goes on to the observers of `monitors` (which see key presses whether or not they are swallowed). Text input and cancel act on the state machine; every other hotkey calls the
// callback its owner installed. Modifier-only chords (voice input, dictation) are recognised on
// modifier changes, and a long press of Fn alone is a second way to toggle dictation.
//
// Main loop only. A matched chord is swallowed even when its callback is not set.
class HotkeyManager {
public:
    using Callback = std::function<void()>;
    using EventCallback = std::function<void(const GlobalInputEvent&)>;

    static constexpr std::chrono::milliseconds fnLongPressThreshold{600};

    explicit HotkeyManager(MainLoop& loop);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Starts listening to the session's keyboard and mouse: every event reaches handleEvent(), and
    // the presses of the enabled chords are swallowed. Throws GlobalInputError when the session
    // offers no global input.
    void start(std::shared_ptr<GlobalInputSource> source);
    // Stops listening; safe when not started.
    void stop();
    // Hands the running source the chords to swallow after a hotkey, a switch or the master
    // switch changed.
    void refreshSwallowableChords();

    // Returns whether the event is swallowed.
    bool handleEvent(const GlobalInputEvent& event);

    // Pauses every hotkey until the returned token (and every other one) is released: the source
    // swallows nothing, no chord matches, held voice chords and an Fn hold are forgotten.
    [[nodiscard]] HotkeyPause pause();
    bool isPaused() const { return pauses_ > 0; }

    // Forgets the current Fn hold and cancels its pending long-press timer.
    void resetFnLongPress();
    // Forgets that the voice and dictation chords are held (after their switches changed).
    void releaseVoiceModifiers() {
        releaseVoiceModifier();
        releaseVoiceDictationModifier();
    }
    // Each held-chord flag by itself: a page that switches one modifier-only hotkey off forgets
    // only that chord's hold.
    void releaseVoiceModifier() { voiceModifiersPressed_ = false; }
    void releaseVoiceDictationModifier() { voiceDictationModifiersPressed_ = false; }
    bool voiceModifiersPressed() const { return voiceModifiersPressed_; }
    bool voiceDictationModifiersPressed() const { return voiceDictationModifiersPressed_; }

    // Chords and their switches; the defaults are the built-in hotkeys.
    HotkeyConfig toggleHotkey{50, 0};
    bool toggleHotkeyEnabled = true;
    HotkeyConfig textSelectionHotkey{17, hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::shift};
    bool textSelectionHotkeyEnabled = true;
    HotkeyConfig voiceHotkey{0, hotkey_modifier::control | hotkey_modifier::option};
    bool voiceHotkeyEnabled = true;
    HotkeyConfig voiceDictationHotkey{0, hotkey_modifier::control | hotkey_modifier::shift};
    bool voiceDictationHotkeyEnabled = true;
    bool voiceDictationFnLongPressEnabled = false;
    HotkeyConfig cancelHotkey{53, 0};
    bool cancelHotkeyEnabled = true;
    HotkeyConfig autoReplyHotkey{0, hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::shift};
    bool autoReplyHotkeyEnabled = true;
    HotkeyConfig toggleAllHotkeysHotkey{40, hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::shift};
    bool toggleAllHotkeysHotkeyEnabled = true;
    HotkeyConfig dashboardHotkey{43, hotkey_modifier::command};
    bool dashboardHotkeyEnabled = true;
    HotkeyConfig immersiveHotkey{34, hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::shift};
    bool immersiveHotkeyEnabled = true;
    HotkeyConfig immersiveScreenshotHotkey{1, hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::shift};
    bool immersiveScreenshotHotkeyEnabled = true;
    // The master switch: off disables every hotkey but toggle-all.
    bool hotkeysEnabled = true;

    std::weak_ptr<HotkeyStateTarget> stateMachine;

    Callback onVoiceHotkeyPressed;
    Callback onVoiceDictationHotkeyPressed;
    Callback onAutoReplyHotkeyPressed;
    Callback onTextSelectionHotkeyPressed;
    Callback onToggleAllHotkeysPressed;
    Callback onDashboardHotkeyPressed;
    Callback onImmersiveHotkeyPressed;
    Callback onImmersiveScreenshotHotkeyPressed;
    // The observers of the session's input (a hub of its own until the owner hands it the shared
    // one); may be set to null.
    std::shared_ptr<GlobalEventMonitors> monitors;

    // Sees every key-down of the session before the hotkeys are matched, also while paused, and
    // never swallows it; keys this program synthesized itself are left out. A key-down observer
    // of `monitors` (the hub it has when this is called). Observers may unsubscribe during a call.
    [[nodiscard]] Subscription observeKeyDown(EventCallback observer);

private:
    bool handleKeyDown(const GlobalInputEvent& event);
    bool handleMatchedChords(const GlobalInputEvent& event, HotkeyStateTarget& target);
    bool handleFlagsChanged(const GlobalInputEvent& event);
    void updateFnLongPress(std::uint64_t held);
    bool updateModifierChord(const HotkeyConfig& chord, bool enabled, bool& pressed, const char* logLine,
                             const Callback& callback, std::uint64_t held);
    void scheduleFnLongPress();
    void fnLongPressFired();
    void suppressFnLongPress();
    void cancelFnTimer();
    void endPause();

    friend class HotkeyPause;

    MainLoop& loop_;
    std::shared_ptr<GlobalInputSource> source_;
    // Jobs scheduled on the loop hold this weakly and do nothing once the manager is gone.
    std::shared_ptr<HotkeyManager*> self_;

    int pauses_ = 0;
    bool voiceModifiersPressed_ = false;
    bool voiceDictationModifiersPressed_ = false;
    std::optional<MainLoop::TimerId> fnLongPressTimer_;
    bool fnLongPressArmed_ = false;
    bool fnLongPressSuppressed_ = false;
    bool fnLongPressTriggered_ = false;
};

// The chords of a hotkey listener that can be swallowed now: every enabled chord with a key
// (modifier-only voice chords are left out), only toggle-all while the master switch is off, and
// none while the listener is paused. Duplicates are listed once.
std::vector<HotkeyConfig> swallowableChords(const HotkeyManager& hotkeys);

}  // namespace corvanta
