#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Input/InputStateMachine.h"

namespace corvanta {

// What the typed-text phase of a run found out, kept for the rest of the run.
struct InputStateMachine::TypedTextPhase {
    std::optional<AccessibilityTextSnapshot> initial;  // the field when listening began
    std::optional<AccessibilityTextSnapshot> current;  // the field now
    std::string trimmedInput;  // the run's input (buffer or transcript), trimmed
    std::optional<InputTrigger> startTrigger;
    bool voiceRoad = false;  // voice input: the transcript is the instruction
    bool inputMethodActive = false;
    std::optional<std::string> axSelection;    // the field's selection, trimmed, when not empty
    std::optional<std::string> clipSelection;  // the text copied through the clipboard, trimmed
    std::string typedText;
    bool hadSelection = false;

    std::optional<std::string> selection() const { return axSelection ? axSelection : clipSelection; }
};

// The instruction and how much of the field it replaces.
struct InputStateMachine::Instruction {
    std::optional<std::string> text;
    std::int64_t deleteCount = 0;
    bool countWholeInput = true;  // delete the typed text's whole length instead of deleteCount
};

}  // namespace corvanta
