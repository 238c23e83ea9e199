#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/NotesScripting.h"

namespace corvanta {

// Records every script source it is given and answers from a queue of canned outcomes (a null
// value once the queue is empty). It checks that it is never entered by two callers at once:
// an overlapping run() is counted in `overlaps` and fails. `runTime` keeps each run busy for a
// while so overlapping callers would meet inside.
class FakeNotesScripting final : public NotesScripting {
public:
    void answer(ScriptOutcome<ScriptValue> outcome);

    std::vector<std::string> sources() const;
    int overlaps() const { return overlaps_.load(); }

    std::chrono::milliseconds runTime{0};

    ScriptOutcome<ScriptValue> run(const std::string& source) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sources_;
    std::deque<ScriptOutcome<ScriptValue>> answers_;
    std::atomic<int> inside_{0};
    std::atomic<int> overlaps_{0};
};

}  // namespace corvanta
