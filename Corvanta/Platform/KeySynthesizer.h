#pragma once

#include "Platform/Keys.h"

namespace corvanta {

// Synthesized key presses, delivered to the focused window as if typed (Linux: XTest).
// Main loop only. Pauses between presses are the caller's business.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // Presses and releases `chord.key` with the chord's modifiers held, and nothing else held.
    virtual void pressKey(KeyChord chord) = 0;

    // Sends the focused application's own shortcut for an editing command: standardChord() for
    // most applications, the chord a terminal uses there (a terminal must never receive Ctrl+C,
    // which would interrupt its program). Returns false, sending nothing, when the focused
    // application has no shortcut for the command.
    virtual bool pressShortcut(EditShortcut shortcut) = 0;
};

}  // namespace corvanta
