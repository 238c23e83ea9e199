#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "Platform/FrontmostApplication.h"
#include "Platform/InjectedKeys.h"
#include "Platform/KeySynthesizer.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/X11Keymap.h"

namespace corvanta {

// Key presses through the XTEST extension, as if typed on the keyboard.
//
// Letters, digits and punctuation are sent as the key that produces the same character in the
// active layout (so Ctrl+V stays Ctrl+V on Dvorak or AZERTY; a non-Latin layout is switched to a
// group that has the character for the press and back); other keys by their physical position.
// Before pressing, it waits (up to modifierReleaseWait) for the user to let go of held modifiers
// that are not part of the chord. Every event is followed by XSync and a short pause.
// Without a display nothing is sent. Main loop only.
class XTestKeySynthesizer final : public KeySynthesizer {
public:
    // `frontmost` (may be null: every application gets the standard chords) picks the shortcuts;
    // `injected` (may be null) is marked while keys are sent, so observers can tell them apart.
    explicit XTestKeySynthesizer(FrontmostApplication* frontmost = nullptr,
                                 std::shared_ptr<InjectedKeys> injected = nullptr);
    ~XTestKeySynthesizer() override;

    void pressKey(KeyChord chord) override;
    bool pressShortcut(EditShortcut shortcut) override;

    // The chord of an editing command in the application with this WM_CLASS class: terminals copy
    // and paste with Ctrl+Shift+C/V and have no select-all, xterm pastes with Shift+Insert and has
    // neither of the others; everything else uses standardChord().
    static std::optional<KeyChord> shortcutFor(EditShortcut shortcut, std::string_view applicationClass);

    std::chrono::milliseconds modifierReleaseWait{1000};

private:
    bool prepare();
    void waitForModifierRelease(Modifiers chordModifiers);
    void send(x11::XKeyCode keycode, bool down);

    FrontmostApplication* frontmost_;
    std::shared_ptr<InjectedKeys> injected_;
    std::unique_ptr<x11::Connection> connection_;
    std::optional<x11::Keymap> keymap_;
    int xkbEventBase_ = -1;
};

}  // namespace corvanta
