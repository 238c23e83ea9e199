#pragma once

#include "Platform/NotesScripting.h"

namespace corvanta {

// There is no scriptable notes application on Linux: every script fails with a message the notes
// tab can show as it is, and without an error number, so it is never mistaken for a missing
// permission.
class UnavailableNotesScripting final : public NotesScripting {
public:
    static constexpr const char* message = "Apple Notes is not available on this system.";

    ScriptOutcome<ScriptValue> run(const std::string&) override { return AppleScriptFailure{message, std::nullopt}; }
};

}  // namespace corvanta
