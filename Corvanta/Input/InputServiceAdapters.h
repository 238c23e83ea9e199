#pragma once

#include <memory>

#include "AI/WrenfoldAIService.h"
#include "Capture/ContextCapturer.h"
#include "Capture/OutputWriter.h"
#include "Input/InputServices.h"

// The input state machine's services bound to the capture, output and AI services. The wrapped
// capturer and writer must outlive the adapters and the tasks they return.
namespace corvanta {

class ContextCapturerFieldReader final : public FocusedFieldReader {
public:
    explicit ContextCapturerFieldReader(ContextCapturer& capturer) : capturer_(capturer) {}

    std::optional<AccessibilityTextSnapshot> focusedTextSnapshotNow() override;
    Task<std::optional<AccessibilityTextSnapshot>> focusedTextSnapshot() override;
    Task<std::optional<std::string>> selectedText(bool searchWindow) override;
    Task<std::optional<std::string>> captureSelectionViaClipboard(bool selectAllIfEmpty) override;
    Task<CapturedContext> captureContext(std::string inputBuffer, bool includeScreenshot,
                                         std::optional<std::string> selection) override;

private:
    ContextCapturer& capturer_;
};

class OutputWriterAnswerWriter final : public AnswerWriter {
public:
    explicit OutputWriterAnswerWriter(OutputWriter& writer) : writer_(writer) {}

    Task<void> write(std::string text, ReplacementStrategy strategy, std::int64_t defaultDeleteCount) override;
    Task<void> deleteCharacters(std::int64_t count) override;
    Task<std::string> writeImage(std::string imageBytes, std::optional<std::string> successMessage,
                                 bool paste) override;
    // Decodes the bytes on a worker thread.
    Task<bool> decodesAsImage(std::string imageBytes) override;

private:
    OutputWriter& writer_;
};

// Runs WrenfoldAIService::generate on a worker thread; cancelling the awaiting task stops the
// request's transfers.
class WrenfoldRequestGenerator final : public RequestGenerator {
public:
    explicit WrenfoldRequestGenerator(std::shared_ptr<const WrenfoldAIService> service)
        : service_(std::move(service)) {}

    Task<GenerationResult> generate(GenerationRequest request) override;

private:
    std::shared_ptr<const WrenfoldAIService> service_;
};

}  // namespace corvanta
