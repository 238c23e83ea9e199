#include "Platform/Fake/FakeNotesScripting.h"

#include <thread>

namespace corvanta {

void FakeNotesScripting::answer(ScriptOutcome<ScriptValue> outcome) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(outcome));
}

std::vector<std::string> FakeNotesScripting::sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
}

ScriptOutcome<ScriptValue> FakeNotesScripting::run(const std::string& source) {
    if (inside_.fetch_add(1) != 0) {
        ++overlaps_;
        --inside_;
        return AppleScriptFailure{"FakeNotesScripting entered while another script ran", std::nullopt};
    }
    ScriptOutcome<ScriptValue> outcome = ScriptValue::null();
    {
        std::lock_guard lock(mutex_);
        sources_.push_back(source);
        if (!answers_.empty()) {
            outcome = std::move(answers_.front());
            answers_.pop_front();
        }
    }
    if (runTime.count() > 0) std::this_thread::sleep_for(runTime);
    --inside_;
    return outcome;
}

}  // namespace corvanta
