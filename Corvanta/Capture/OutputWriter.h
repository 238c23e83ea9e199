#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Capture/ReplacementStrategy.h"
#include "Foundation/Task.h"
#include "Platform/Accessibility.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/KeySynthesizer.h"
#include "Platform/Pasteboard.h"

namespace corvanta {

class OutputWriterError : public std::runtime_error {
public:
    enum class Kind {
        permissionDenied,   // accessibility is not trusted
        noFrontmostApp,     // no application to write into
        invalidImageData,   // the bytes are no image
        writeFailed,        // the field refused the text and pasting is switched off
    };

    explicit OutputWriterError(Kind kind);
    Kind kind() const { return kind_; }

    static const char* describe(Kind kind);

private:
    Kind kind_;
};

// Writes answers into the frontmost application: through the accessibility interface, or by
// pasting (the text goes onto the pasteboard and the paste shortcut follows). The pasteboard keeps
// what was pasted. Lives on the main loop and must outlive the tasks it returns; each task fails
// with CancellationError when its caller is cancelled during one of its pauses.
class OutputWriter {
public:
    static constexpr std::chrono::milliseconds beforePasteKey{20};
    static constexpr std::chrono::milliseconds afterEscape{50};
    static constexpr std::chrono::milliseconds betweenBackspaces{10};
    static constexpr std::chrono::milliseconds afterBackspaces{50};
    static constexpr const char* defaultImageMessage = "图片已复制到剪贴板";

    // `useClipboardFallback`: paste when the field refuses a text written through accessibility.
    // `postPasteDelay`: the pause after every paste shortcut.
    OutputWriter(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<KeySynthesizer> keys,
                 std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FrontmostApplication> frontmost,
                 bool useClipboardFallback = true,
                 std::chrono::milliseconds postPasteDelay = std::chrono::milliseconds(100));

    bool useClipboardFallback() const { return useClipboardFallback_; }
    std::chrono::milliseconds postPasteDelay() const { return postPasteDelay_; }

    // Writes `text` in place of the user's instruction:
    // - replaceSelection: sets the focused field's selected text through accessibility (throws
    //   permissionDenied when not trusted, noFrontmostApp without a frontmost application), and
    //   pastes instead when the field refuses;
    // - replaceComposition: Escape, afterEscape, paste;
    // - deleteChars: Backspace n times (n = the strategy's count, else `defaultDeleteCount`),
    //   betweenBackspaces after each, afterBackspaces (also for n = 0), paste.
    Task<void> write(std::string text, ReplacementStrategy strategy, std::int64_t defaultDeleteCount);

    // Clears the pasteboard, puts `text` on it, waits beforePasteKey, sends the paste shortcut and
    // waits postPasteDelay. An empty text pastes nothing.
    Task<void> paste(std::string text);

    // For count >= 1: Backspace count times, betweenBackspaces after each, then afterBackspaces.
    // A smaller count does nothing.
    Task<void> deleteCharacters(std::int64_t count);

    // Decodes `imageBytes` (throws invalidImageData, leaving the pasteboard alone, when they are
    // no image), replaces the pasteboard's contents with the image and, with `pasteIntoApp`, waits
    // beforePasteKey, sends the paste shortcut and waits postPasteDelay. Returns
    // `successMessage`, or defaultImageMessage when none is given.
    Task<std::string> writeImage(std::string imageBytes, std::optional<std::string> successMessage, bool pasteIntoApp);

private:
    Task<void> pressBackspaces(std::int64_t count);
    Task<void> replaceSelection(std::string text);
    Task<void> sendPasteShortcut();

    std::shared_ptr<Accessibility> accessibility_;
    std::shared_ptr<KeySynthesizer> keys_;
    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<FrontmostApplication> frontmost_;
    bool useClipboardFallback_;
    std::chrono::milliseconds postPasteDelay_;
};

}  // namespace corvanta
