#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AI/AgenticOutput.h"
#include "AI/DecisionObject.h"
#include "AI/GenerationResult.h"
#include "AI/WrenfoldAIService.h"
#include "Capture/AccessibilityTextSnapshot.h"
#include "Capture/CapturedContext.h"
#include "Capture/ReplacementStrategy.h"
#include "Foundation/Task.h"
#include "Platform/Keys.h"

// What the input state machine needs of the services around it, each behind a small interface so
// that the machine can be driven with fakes and so that services still being written plug in
// later. InputServiceAdapters.h binds them to ContextCapturer, OutputWriter and
// WrenfoldAIService. Every task runs on the main loop.
namespace corvanta {

// The focused field of the frontmost application and its surroundings (ContextCapturer).
class FocusedFieldReader {
public:
    virtual ~FocusedFieldReader() = default;

    // The focused text field read at once on the calling thread; nothing when it cannot be read.
    virtual std::optional<AccessibilityTextSnapshot> focusedTextSnapshotNow() = 0;
    // The same read started now without blocking the loop: `done` runs on a later loop turn with
    // what focusedTextSnapshotNow() would have returned (never from within this call).
    using SnapshotCallback = std::function<void(std::optional<AccessibilityTextSnapshot>)>;
    virtual void requestFocusedTextSnapshot(SnapshotCallback done) = 0;
    // The same, awaited.
    virtual Task<std::optional<AccessibilityTextSnapshot>> focusedTextSnapshot() = 0;
    // The selected text (with `searchWindow`, also searched through the focused window).
    virtual Task<std::optional<std::string>> selectedText(bool searchWindow) = 0;
    // The selection copied through the clipboard (select-all first when nothing is selected and
    // `selectAllIfEmpty` is set); the clipboard is restored afterwards.
    virtual Task<std::optional<std::string>> captureSelectionViaClipboard(bool selectAllIfEmpty) = 0;
    // The frontmost application, window title, screenshot and selection.
    virtual Task<CapturedContext> captureContext(std::string inputBuffer, bool includeScreenshot,
                                                 std::optional<std::string> selection) = 0;
};

// Writes answers into the frontmost application (OutputWriter).
class AnswerWriter {
public:
    virtual ~AnswerWriter() = default;

    virtual Task<void> write(std::string text, ReplacementStrategy strategy, std::int64_t defaultDeleteCount) = 0;
    // Pastes the text at the caret, then waits postPasteDelay().
    virtual Task<void> paste(std::string text) = 0;
    virtual Task<void> deleteCharacters(std::int64_t count) = 0;
    // Presses and releases one key with no modifier held (Return, Right Arrow, ...).
    virtual void pressKey(KeyCode key) = 0;
    // The pause that follows every paste.
    virtual std::chrono::milliseconds postPasteDelay() const = 0;
    // Puts the image on the clipboard (and pastes it); returns the success message or the
    // writer's default one.
    virtual Task<std::string> writeImage(std::string imageBytes, std::optional<std::string> successMessage,
                                         bool paste) = 0;
    // True when the bytes decode as an image: an image answer is checked with this before any
    // character of the user's instruction is deleted.
    virtual Task<bool> decodesAsImage(std::string imageBytes) = 0;
};

// What a dictation revision asks of the model.
struct DictationPolishRequest {
    std::string text;
    bool fixMisrecognizedWords = false;
    bool fixPunctuation = false;
    bool polishWording = false;
};

// The model calls of the input pipeline (WrenfoldAIService::generate and polishDictation on a
// worker thread). Throw what the service throws, and CancellationError when the awaiting task is
// cancelled.
class RequestGenerator {
public:
    virtual ~RequestGenerator() = default;
    virtual Task<GenerationResult> generate(GenerationRequest request) = 0;
    // The revised dictation text.
    virtual Task<std::string> polishDictation(DictationPolishRequest request) = 0;
};

// The agentic run: the outputs to write, in order, with the request's decision record.
struct AgenticRunOutcome {
    std::vector<AgenticOutput> outputs;
    std::optional<DecisionObject> decisionObject;
};

struct AgenticRunRequest {
    std::string input;
    CapturedContext context;
    std::optional<std::string> userStyle;
    std::optional<std::string> languageStyle;
    std::optional<std::string> cloneSystemPrompt;
    std::optional<std::string> userVoice;
    bool enhanceImagePrompt = false;
    std::optional<std::vector<std::string>> imageTriggers;
    std::optional<std::vector<std::string>> editTriggers;
};

class AgenticRunner {
public:
    virtual ~AgenticRunner() = default;
    virtual Task<AgenticRunOutcome> runAgentic(AgenticRunRequest request) = 0;
};

// Writes the outputs of an agentic run into the focused field.
struct AgenticWriteResult {
    std::optional<std::string> writtenText;  // the text written, when any
    std::optional<std::string> imagePath;    // the stored history image, when any
};

class AgenticOutputWriter {
public:
    virtual ~AgenticOutputWriter() = default;
    // `input` is the typed instruction the outputs replace by `strategy`; `imageID` names the
    // history image of an image output.
    virtual Task<AgenticWriteResult> writeAgenticOutputs(std::vector<AgenticOutput> outputs, std::string input,
                                                         ReplacementStrategy strategy, std::string imageID) = 0;
};

// The learners that adapt prompts and the persona to the user's own inputs. Both calls return at
// once; the learners record on their own queues.
class InputLearners {
public:
    enum class Source { hotkeyInput, voiceInput, voiceDictation, unknown };

    virtual ~InputLearners() = default;
    virtual void recordPromptInput(const std::string& text) = 0;
    virtual void recordCloneInput(const std::string& text, Source source) = 0;
};

}  // namespace corvanta
