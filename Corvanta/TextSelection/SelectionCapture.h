#pragma once

#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>

#include "Capture/CapturedContext.h"
#include "Foundation/Task.h"
#include "Platform/Accessibility.h"

namespace corvanta {

// What the toolbox reads of the user's application and writes back: the selection in three ways,
// a synthesized copy, the context of a selection, the caret, and the image of the image action.
// Every call leaves the main loop free (the reads run on workers). ContextSelectionCapture binds
// it to the capture and output services.
class SelectionCapture {
public:
    virtual ~SelectionCapture() = default;

    // The selected text (with `searchWindow`, also found in the focused window's elements).
    virtual Task<std::optional<std::string>> selectedText(bool searchWindow) = 0;
    virtual Task<std::optional<AccessibleTextRange>> selectedRange(bool searchWindow) = 0;
    virtual Task<std::optional<std::int64_t>> selectedLength() = 0;
    // True when the focused field is a password field: no selection of it is read in any way.
    virtual Task<bool> focusedIsPassword() = 0;
    // Copies the selection with the application's copy shortcut and restores the clipboard.
    virtual Task<std::optional<std::string>> copySelection() = 0;
    // The frontmost application, its window title and `selection`; no screenshot.
    virtual Task<CapturedContext> captureContext(std::string inputBuffer, std::string selection) = 0;
    // The caret's (or selection's) rectangle in device pixels, top-left origin.
    virtual Task<std::optional<QRectF>> caretRect() = 0;
    // Puts the image on the clipboard without pasting it; the writer's message, `notice` when the
    // writer has none. Throws when the bytes are no image.
    virtual Task<std::string> writeImage(std::string imageBytes, std::string notice) = 0;
};

}  // namespace corvanta
