#pragma once

#include <memory>

#include "AI/WrenfoldAIService.h"
#include "Capture/ContextCapturer.h"
#include "Capture/OutputWriter.h"
#include "Foundation/MainLoop.h"
#include "Input/InputServices.h"

// The input state machine's services bound to the capture, output and AI services. The wrapped
// capturer and writer must outlive the adapters and the tasks they return.
namespace corvanta {

class ContextCapturerFieldReader final : public FocusedFieldReader {
public:
    ContextCapturerFieldReader(ContextCapturer& capturer, MainLoop& loop) : capturer_(capturer), loop_(loop) {}

    std::optional<AccessibilityTextSnapshot> focusedTextSnapshotNow() override;
    void requestFocusedTextSnapshot(SnapshotCallback done) override;
    Task<std::optional<AccessibilityTextSnapshot>> focusedTextSnapshot() override;
    Task<std::optional<std::string>> selectedText(bool searchWindow) override;
    Task<std::optional<std::string>> captureSelectionViaClipboard(bool selectAllIfEmpty) override;
    Task<CapturedContext> captureContext(std::string inputBuffer, bool includeScreenshot,
                                         std::optional<std::string> selection) override;

private:
    ContextCapturer& capturer_;
    MainLoop& loop_;
};

// Single keys (Return, Right Arrow) go straight to `keys`, the key synthesizer the writer uses;
// without one they are not sent (and a diagnostic says so).
class OutputWriterAnswerWriter final : public AnswerWriter {
public:
    explicit OutputWriterAnswerWriter(OutputWriter& writer, std::shared_ptr<KeySynthesizer> keys = nullptr)
        : writer_(writer), keys_(std::move(keys)) {}

    Task<void> write(std::string text, ReplacementStrategy strategy, std::int64_t defaultDeleteCount) override;
    Task<void> paste(std::string text) override;
    Task<void> deleteCharacters(std::int64_t count) override;
    void pressKey(KeyCode key) override;
    std::chrono::milliseconds postPasteDelay() const override { return writer_.postPasteDelay(); }
    Task<std::string> writeImage(std::string imageBytes, std::optional<std::string> successMessage,
                                 bool paste) override;
    // Decodes the bytes on a worker thread.
    Task<bool> decodesAsImage(std::string imageBytes) override;

private:
    OutputWriter& writer_;
    std::shared_ptr<KeySynthesizer> keys_;
};

// Runs WrenfoldAIService::generate and polishDictation on a worker thread; cancelling the awaiting
// task stops the request's transfers.
class WrenfoldRequestGenerator final : public RequestGenerator {
public:
    explicit WrenfoldRequestGenerator(std::shared_ptr<const WrenfoldAIService> service)
        : service_(std::move(service)) {}

    Task<GenerationResult> generate(GenerationRequest request) override;
    Task<std::string> polishDictation(DictationPolishRequest request) override;

private:
    std::shared_ptr<const WrenfoldAIService> service_;
};

}  // namespace corvanta
