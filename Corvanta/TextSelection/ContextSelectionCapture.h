#pragma once

#include <cstddef>
#include <memory>

#include "Capture/ContextCapturer.h"
#include "Capture/CursorLocator.h"
#include "Capture/OutputWriter.h"
#include "TextSelection/SelectionCapture.h"

namespace corvanta {

// The toolbox's reads and writes bound to the capture and output services. A selected text
// longer than maxSelectionUtf16 is cut there, so a select-all in a huge document cannot flood the
// panel and the request. The capturer and writer must outlive the adapter and its tasks.
class ContextSelectionCapture final : public SelectionCapture {
public:
    static constexpr std::size_t maxSelectionUtf16 = 100'000;

    ContextSelectionCapture(ContextCapturer& capturer, OutputWriter& writer, std::shared_ptr<CursorLocator> cursor)
        : capturer_(capturer), writer_(writer), cursor_(std::move(cursor)) {}

    Task<std::optional<std::string>> selectedText(bool searchWindow) override;
    Task<std::optional<AccessibleTextRange>> selectedRange(bool searchWindow) override;
    Task<std::optional<std::int64_t>> selectedLength() override;
    Task<bool> focusedIsPassword() override;
    Task<std::optional<std::string>> copySelection() override;
    Task<CapturedContext> captureContext(std::string inputBuffer, std::string selection) override;
    Task<std::optional<QRectF>> caretRect() override;
    Task<std::string> writeImage(std::string imageBytes, std::string notice) override;

private:
    ContextCapturer& capturer_;
    OutputWriter& writer_;
    std::shared_ptr<CursorLocator> cursor_;
};

// The text cut to at most `maxUtf16` UTF-16 units, never inside a code point.
std::string boundedSelection(std::string text, std::size_t maxUtf16);

}  // namespace corvanta
