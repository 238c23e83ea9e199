#include "TextSelection/ContextSelectionCapture.h"

#include "Foundation/Text.h"

namespace corvanta {

std::string boundedSelection(std::string text, std::size_t maxUtf16) {
    // Cheap test first: a UTF-8 text never has more UTF-16 units than bytes.
    if (text.size() <= maxUtf16 || text::utf16Length(text) <= maxUtf16) return text;
    text.resize(text::byteOffset(text, maxUtf16, text::Rounding::down));
    return text;
}

Task<std::optional<std::string>> ContextSelectionCapture::selectedText(bool searchWindow) {
    auto selected = co_await capturer_.fetchSelectedText(searchWindow);
    if (selected) selected = boundedSelection(std::move(*selected), maxSelectionUtf16);
    co_return selected;
}

Task<std::optional<AccessibleTextRange>> ContextSelectionCapture::selectedRange(bool searchWindow) {
    co_return co_await capturer_.fetchSelectedTextRange(searchWindow);
}

Task<std::optional<std::int64_t>> ContextSelectionCapture::selectedLength() {
    co_return co_await capturer_.fetchSelectedTextLength();
}

Task<bool> ContextSelectionCapture::focusedIsPassword() { co_return co_await capturer_.focusedFieldIsPassword(); }

Task<std::optional<std::string>> ContextSelectionCapture::copySelection() {
    auto copied = co_await capturer_.captureSelectionViaClipboard(false);
    if (copied) copied = boundedSelection(std::move(*copied), maxSelectionUtf16);
    co_return copied;
}

Task<CapturedContext> ContextSelectionCapture::captureContext(std::string inputBuffer, std::string selection) {
    co_return co_await capturer_.captureContext(std::move(inputBuffer), false, std::move(selection));
}

Task<std::optional<QRectF>> ContextSelectionCapture::caretRect() {
    auto query = [cursor = cursor_] { return cursor->caretRect(); };
    co_return co_await onWorker(std::move(query));
}

Task<std::string> ContextSelectionCapture::writeImage(std::string imageBytes, std::string notice) {
    co_return co_await writer_.writeImage(std::move(imageBytes), std::move(notice), false);
}

}  // namespace corvanta
