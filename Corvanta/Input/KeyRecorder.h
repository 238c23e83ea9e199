#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "Foundation/MainLoop.h"
#include "Platform/HotkeyConfig.h"
#include "Platform/KeyboardState.h"

namespace corvanta {

// Decides, from the key presses and releases of a recording, which chord the user meant: the
// user holds the whole chord and lets go; once nothing has changed for recordDelay and nothing
// is held, the chord is committed. Keys are read by scan code through KeyboardState (the stored
// key codes name key positions, not characters); modifier keys are tracked by their scan codes,
// so Caps Lock, NumLock and AltGr change nothing.
//
// A key pressed with no modifier held still gets the last modifiers that were held, when they
// were taken at most modifierGraceInterval earlier (people let go of the modifier a moment too
// early). The key in the A position has the stored code 0, which a stored chord cannot tell from
// "no key", and some keys have no stored code at all: such keys are refused (the pending chord is
// dropped, onRefused runs, recording goes on).
//
// Widget-free; main loop only. The commit wait runs on the loop's clock.
class KeyRecorder {
public:
    // Delivers a finished chord; true when it was taken (the pending state is then cleared).
    using CommitHandler = std::function<bool(const HotkeyConfig&)>;
    // The chord being held, or nullopt when there is none to show.
    using PreviewHandler = std::function<void(const std::optional<HotkeyConfig>&)>;

    static constexpr std::chrono::milliseconds modifierGraceInterval{1200};
    static constexpr std::chrono::milliseconds recordDelay{600};

    KeyRecorder(MainLoop& loop, KeyboardState& keyboard);
    ~KeyRecorder();
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    CommitHandler onCommit;
    PreviewHandler onPreview;
    std::function<void()> onRefused;

    void setAllowModifiersOnly(bool allow) { allowModifiersOnly_ = allow; }
    bool allowModifiersOnly() const { return allowModifiersOnly_; }

    // Starts (or restarts) a recording: reloads the keyboard layout, forgets everything held or
    // pending, cancels a scheduled commit and sends an empty preview.
    void start();
    // Stops recording without committing; the scheduled commit is cancelled.
    void stop();
    bool isRecording() const { return recording_; }

    // Key events by native scan code. `eventModifiers` are the stored modifier bits the event
    // itself reports. Each returns whether the event belongs to the recording (it is recording).
    bool keyPressed(std::uint32_t scanCode, std::uint64_t eventModifiers = 0);
    // Auto-repeat releases (a release followed at once by a press of the same held key) are
    // ignored: the key is still down.
    bool keyReleased(std::uint32_t scanCode, bool autoRepeat = false);

private:
    void handleKeyDown(KeyCode key, std::uint64_t eventModifiers);
    void modifiersChanged();
    void refuse();
    void scheduleCommit();
    void commitIfReleased();
    void sendPreview();
    bool isAnyKeyHeld();
    std::uint64_t currentModifiers() const;
    void cancelCommit();
    void clearPending();

    MainLoop& loop_;
    KeyboardState& keyboard_;
    std::shared_ptr<KeyRecorder*> self_;
    bool allowModifiersOnly_ = false;
    bool recording_ = false;

    std::set<std::uint32_t> heldModifierKeys_;  // scan codes of the hotkey modifiers down now
    std::uint64_t lastNonEmptyModifiers_ = 0;
    std::optional<std::chrono::milliseconds> lastNonEmptyAt_;
    std::set<std::uint32_t> pressedKeys_;  // scan codes of the other keys down now
    std::optional<KeyCode> pendingKey_;
    std::uint64_t pendingModifiers_ = 0;
    std::uint64_t pendingModifierOnly_ = 0;
    std::optional<MainLoop::TimerId> commitTimer_;
};

}  // namespace corvanta
