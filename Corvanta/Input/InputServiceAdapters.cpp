#include "Input/InputServiceAdapters.h"

#include <utility>

#include "Foundation/ImageKit.h"

namespace corvanta {

std::optional<AccessibilityTextSnapshot> ContextCapturerFieldReader::focusedTextSnapshotNow() {
    return capturer_.fetchFocusedTextSnapshotOnMain();
}

Task<std::optional<AccessibilityTextSnapshot>> ContextCapturerFieldReader::focusedTextSnapshot() {
    return capturer_.focusedTextSnapshot();
}

Task<std::optional<std::string>> ContextCapturerFieldReader::selectedText(bool searchWindow) {
    return capturer_.fetchSelectedText(searchWindow);
}

Task<std::optional<std::string>> ContextCapturerFieldReader::captureSelectionViaClipboard(bool selectAllIfEmpty) {
    return capturer_.captureSelectionViaClipboard(selectAllIfEmpty);
}

Task<CapturedContext> ContextCapturerFieldReader::captureContext(std::string inputBuffer, bool includeScreenshot,
                                                                 std::optional<std::string> selection) {
    return capturer_.captureContext(std::move(inputBuffer), includeScreenshot, std::move(selection));
}

Task<void> OutputWriterAnswerWriter::write(std::string text, ReplacementStrategy strategy,
                                           std::int64_t defaultDeleteCount) {
    return writer_.write(std::move(text), strategy, defaultDeleteCount);
}

Task<void> OutputWriterAnswerWriter::deleteCharacters(std::int64_t count) { return writer_.deleteCharacters(count); }

Task<std::string> OutputWriterAnswerWriter::writeImage(std::string imageBytes,
                                                       std::optional<std::string> successMessage, bool paste) {
    return writer_.writeImage(std::move(imageBytes), std::move(successMessage), paste);
}

Task<bool> OutputWriterAnswerWriter::decodesAsImage(std::string imageBytes) {
    auto decode = [bytes = std::move(imageBytes)] { return decodeImage(bytes).ok(); };
    const bool decodes = co_await onWorker(std::move(decode));
    co_return decodes;
}

Task<GenerationResult> WrenfoldRequestGenerator::generate(GenerationRequest request) {
    auto call = [service = service_, request = std::move(request)](std::stop_token stop) {
        return service->generate(request, stop);
    };
    GenerationResult result = co_await onWorker(std::move(call));
    co_return result;
}

}  // namespace corvanta
