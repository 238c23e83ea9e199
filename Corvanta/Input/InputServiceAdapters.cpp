#include "Input/InputServiceAdapters.h"

#include <utility>

#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"

namespace corvanta {

std::optional<AccessibilityTextSnapshot> ContextCapturerFieldReader::focusedTextSnapshotNow() {
    return capturer_.fetchFocusedTextSnapshotOnMain();
}

void ContextCapturerFieldReader::requestFocusedTextSnapshot(SnapshotCallback done) {
    // The answer comes on the backend's thread (or at once): hand it to the loop, if it still exists.
    capturer_.readFocusedTextSnapshot([link = loop_.link(), done = std::move(done)](auto snapshot) {
        link->post([done, snapshot = std::move(snapshot)] { done(snapshot); });
    });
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

Task<void> OutputWriterAnswerWriter::paste(std::string text) { return writer_.paste(std::move(text)); }

Task<void> OutputWriterAnswerWriter::deleteCharacters(std::int64_t count) { return writer_.deleteCharacters(count); }

void OutputWriterAnswerWriter::pressKey(KeyCode key) {
    if (!keys_) {
        log("StateMachine", "No key synthesizer: key " + std::to_string(key) + " not sent");
        return;
    }
    keys_->pressKey(KeyChord{key, {}});
}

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

Task<std::string> WrenfoldRequestGenerator::polishDictation(DictationPolishRequest request) {
    auto call = [service = service_, request = std::move(request)](std::stop_token stop) {
        return service->polishDictation(request.text, request.fixMisrecognizedWords, request.fixPunctuation,
                                        request.polishWording, stop);
    };
    std::string revised = co_await onWorker(std::move(call));
    co_return revised;
}

}  // namespace corvanta
