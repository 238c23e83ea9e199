#include "Input/InputHudModel.h"

#include <utility>

#include "Input/InputStateMachine.h"

namespace corvanta {

namespace {

class MachineHudModel final : public InputHudModel {
public:
    explicit MachineHudModel(std::shared_ptr<InputStateMachine> machine) : machine_(std::move(machine)) {}

    Published<InputState>& currentState() override { return machine_->currentStatePublisher(); }
    Published<std::optional<InputTrigger>>& activeTrigger() override { return machine_->activeTrigger(); }
    Published<bool>& isDictationRefining() override { return machine_->isDictationRefining(); }
    Published<std::string>& currentTranscript() override { return machine_->currentTranscript(); }
    void resetToIdle() override { machine_->resetToIdle(); }

private:
    std::shared_ptr<InputStateMachine> machine_;
};

}  // namespace

std::shared_ptr<InputHudModel> makeInputHudModel(std::shared_ptr<InputStateMachine> machine) {
    return std::make_shared<MachineHudModel>(std::move(machine));
}

}  // namespace corvanta
