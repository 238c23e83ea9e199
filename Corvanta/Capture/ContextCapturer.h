#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Capture/AccessibilityTextSnapshot.h"
#include "Capture/CapturedContext.h"
#include "Capture/ScreenshotSettings.h"
#include "Foundation/Task.h"
#include "Platform/Accessibility.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/KeySynthesizer.h"
#include "Platform/Pasteboard.h"
#include "Platform/ScreenCapture.h"

namespace corvanta {

// Reads what the user is working on in another application: the focused field's text and
// selection, the selected text (through accessibility, or by copying it), the application and
// window, and screenshots.
//
// Lives on the main loop and must outlive the tasks it returns. Accessibility queries block, so
// the tasks run them on worker threads; only fetchFocusedTextSnapshotOnMain() reads on the
// calling thread, and readFocusedTextSnapshot() leaves the read to the backend's own thread. A
// focused password field is never read: every snapshot and selection read returns nothing for it.
class ContextCapturer {
public:
    // The window search for a selection: breadth-first through the focused window's elements,
    // this many levels below the window and this many elements in all (the window included).
    static constexpr int windowSearchMaxDepth = 6;
    static constexpr int windowSearchMaxElements = 220;

    // Pauses of the clipboard capture: after the copy shortcut, and after select-all.
    static constexpr std::chrono::milliseconds copyWait{120};
    static constexpr std::chrono::milliseconds selectAllWait{80};

    ContextCapturer(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<KeySynthesizer> keys,
                    std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FrontmostApplication> frontmost,
                    std::shared_ptr<ScreenCapture> screens);

    // Mode, JPEG quality and maximum width of the screenshots a context capture takes
    // (focusedWindow, 0.7 and 1920 until set from the settings).
    const ScreenshotSettings& screenshotSettings() const { return screenshot_; }
    void setScreenshotSettings(const ScreenshotSettings& settings) { screenshot_ = settings; }

    // The focused text field, read at once on the calling thread; nothing when accessibility is
    // not trusted, no text field has focus, or its text cannot be read.
    std::optional<AccessibilityTextSnapshot> fetchFocusedTextSnapshotOnMain();
    // The same, read by the accessibility backend without blocking the calling thread: `done` is
    // called once, on any thread and possibly before this returns.
    using SnapshotCallback = std::function<void(std::optional<AccessibilityTextSnapshot>)>;
    void readFocusedTextSnapshot(SnapshotCallback done);
    // The same, read on a worker.
    Task<std::optional<AccessibilityTextSnapshot>> fetchFocusedTextSnapshot();
    Task<std::optional<AccessibilityTextSnapshot>> focusedTextSnapshot();

    // The focused element's selected text; with `searchWindow`, when it has none, the first
    // selection found by the window search. Nothing when not trusted or nothing is selected.
    Task<std::optional<std::string>> fetchSelectedText(bool searchWindow);
    // The focused element's selected range; with `searchWindow`, when it selects nothing, the
    // first non-empty range found by the window search. Nothing when not trusted or no range is
    // reported.
    Task<std::optional<AccessibleTextRange>> fetchSelectedTextRange(bool searchWindow);
    // The length of the focused element's selected range, a negative length read as 0.
    Task<std::optional<std::int64_t>> fetchSelectedTextLength();

    // Copies the selection of the frontmost application through the pasteboard: saves every
    // pasteboard item, sends the copy shortcut, waits copyWait and takes the pasteboard's string
    // when its change count moved. With `selectAllIfEmpty` and nothing copied, sends select-all,
    // waits selectAllWait and copies again. Puts the saved items back whenever the pasteboard
    // changed, also when the task is cancelled during a wait (the cancellation then goes on).
    // Returns the copied text, or nothing when nothing (or only an empty text) was copied.
    Task<std::optional<std::string>> captureSelectionViaClipboard(bool selectAllIfEmpty);

    // The frontmost application, its focused window's title, a screenshot when asked for (as
    // the screenshot mode allows), and `selection` or, when that is absent, the selected text
    // read with the window search. Never throws but for cancellation: what cannot be read is
    // absent.
    Task<CapturedContext> captureContext(std::string inputBuffer, bool includeScreenshot,
                                         std::optional<std::string> selection);

    // The application and window title the user last worked in outside this process
    // (FrontmostApplication::lastExternal), and its selected text, read only while that
    // application is still frontmost: when one of our own windows has come to the front, what it
    // selected cannot be told and the selection is absent. No screenshot. Never throws but for
    // cancellation.
    Task<CapturedContext> captureExternalContext(std::string inputBuffer);

    // A screenshot by the screenshot settings, as JPEG no wider than the maximum width; nothing
    // when the mode is none or the capture gives nothing. Capture failures are logged, not thrown.
    Task<std::optional<std::string>> captureScreenshot();

    // Lets the user drag a region of the screen; its PNG bytes, or nothing when the user
    // cancelled. Throws ScreenCaptureError when the region picker cannot run.
    Task<std::optional<std::string>> captureInteractiveScreenshot();

    // True when the focused element is a password field (its text is never read).
    Task<bool> focusedFieldIsPassword();

private:
    Task<std::optional<std::string>> copySelection();
    Task<std::optional<std::string>> copyWithOptionalSelectAll(bool selectAllIfEmpty);

    std::shared_ptr<Accessibility> accessibility_;
    std::shared_ptr<KeySynthesizer> keys_;
    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<FrontmostApplication> frontmost_;
    std::shared_ptr<ScreenCapture> screens_;
    ScreenshotSettings screenshot_;
};

}  // namespace corvanta
