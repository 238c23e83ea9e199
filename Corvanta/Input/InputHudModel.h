#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.h"
#include "Input/InputState.h"

namespace corvanta {

class InputStateMachine;

// What the input HUD follows of the input state machine: its published state, trigger, refining
// flag and transcript, and the way back to idle. Main loop only.
class InputHudModel {
public:
    virtual ~InputHudModel() = default;
    virtual Published<InputState>& currentState() = 0;
    virtual Published<std::optional<InputTrigger>>& activeTrigger() = 0;
    virtual Published<bool>& isDictationRefining() = 0;
    virtual Published<std::string>& currentTranscript() = 0;
    virtual void resetToIdle() = 0;
};

// The machine seen as the HUD's model; the model keeps the machine alive.
std::shared_ptr<InputHudModel> makeInputHudModel(std::shared_ptr<InputStateMachine> machine);

}  // namespace corvanta
