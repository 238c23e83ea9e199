#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "Notes/AppleNotesBridge.h"
#include "Platform/NotesScripting.h"

namespace corvanta {

// Whether the application may control the desktop's notes application: reading the notes folder
// once answers it (and may make the system ask the user). Blocks while the script runs; call it
// from a worker thread.
class NotesAccess {
public:
    virtual ~NotesAccess() = default;
    // nullopt when the folder could be read; otherwise why not.
    virtual std::optional<AppleScriptFailure> checkAccess(std::string_view folderName) = 0;
};

// The check through the notes scripts (on Linux their host answers that there is no notes
// application, which the page shows as it is).
class ScriptedNotesAccess final : public NotesAccess {
public:
    explicit ScriptedNotesAccess(std::shared_ptr<NotesScripting> host) : bridge_(std::move(host)) {}

    std::optional<AppleScriptFailure> checkAccess(std::string_view folderName) override {
        auto outcome = bridge_.fetchAppleNotesInFolder(folderName);
        if (auto* failure = std::get_if<AppleScriptFailure>(&outcome)) return *failure;
        return std::nullopt;
    }

private:
    AppleNotesBridge bridge_;
};

}  // namespace corvanta
