#include "Capture/OutputWriter.h"

#include <exception>
#include <utility>

#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"

namespace corvanta {

namespace {

constexpr std::string_view kTag = "OutputWriter";

// Sets the focused field's selected text. False when there is no focused element, it refuses,
// or the query fails.
bool setFocusedSelectedText(Accessibility& accessibility, const std::string& text) {
    try {
        const auto element = accessibility.focusedElement();
        return element && element->setSelectedText(text);
    } catch (const std::exception& error) {
        log(kTag, std::string("Accessibility write failed: ") + error.what());
        return false;
    }
}

// Worker functions are built outside the coroutines that await them: GCC 12 miscompiles
// init-captures of lambdas written inside a coroutine body.
auto selectedTextWrittenOnWorker(std::shared_ptr<Accessibility> accessibility, std::string text) {
    return onWorker([accessibility = std::move(accessibility), text = std::move(text)] {
        return setFocusedSelectedText(*accessibility, text);
    });
}

auto imageDecodedOnWorker(std::string bytes) {
    return onWorker([bytes = std::move(bytes)] { return decodeImage(bytes); });
}

}  // namespace

OutputWriterError::OutputWriterError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

const char* OutputWriterError::describe(Kind kind) {
    switch (kind) {
        case Kind::permissionDenied:
            return "Accessibility access is required to write into other applications. Please turn it on in the "
                   "system settings.";
        case Kind::noFrontmostApp: return "No application is active to write into.";
        case Kind::invalidImageData: return "The image data could not be read as an image.";
        case Kind::writeFailed: return "The focused field did not accept the text.";
    }
    return "Writing the answer failed.";
}

OutputWriter::OutputWriter(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<KeySynthesizer> keys,
                           std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<FrontmostApplication> frontmost,
                           bool useClipboardFallback, std::chrono::milliseconds postPasteDelay)
    : accessibility_(std::move(accessibility)),
      keys_(std::move(keys)),
      pasteboard_(std::move(pasteboard)),
      frontmost_(std::move(frontmost)),
      useClipboardFallback_(useClipboardFallback),
      postPasteDelay_(postPasteDelay) {}

Task<void> OutputWriter::write(std::string text, ReplacementStrategy strategy, std::int64_t defaultDeleteCount) {
    switch (strategy.method) {
        case ReplacementStrategy::Method::replaceSelection:
            co_await replaceSelection(std::move(text));
            co_return;
        case ReplacementStrategy::Method::replaceComposition:
            keys_->pressKey({keys::escape, {}});
            co_await sleepFor(afterEscape);
            break;
        case ReplacementStrategy::Method::deleteChars:
            co_await pressBackspaces(strategy.deleteCharCount.value_or(defaultDeleteCount));
            co_await sleepFor(afterBackspaces);
            break;
    }
    co_await paste(std::move(text));
}

Task<void> OutputWriter::replaceSelection(std::string text) {
    if (!accessibility_->isTrusted()) throw OutputWriterError(OutputWriterError::Kind::permissionDenied);
    if (!frontmost_->current()) throw OutputWriterError(OutputWriterError::Kind::noFrontmostApp);
    const bool written = co_await selectedTextWrittenOnWorker(accessibility_, text);
    if (written) co_return;
    if (!useClipboardFallback_) throw OutputWriterError(OutputWriterError::Kind::writeFailed);
    co_await paste(std::move(text));
}

Task<void> OutputWriter::paste(std::string text) {
    pasteboard_->clearContents();
    pasteboard_->writeString(text);
    co_await sendPasteShortcut();
}

Task<void> OutputWriter::sendPasteShortcut() {
    co_await sleepFor(beforePasteKey);
    keys_->pressShortcut(EditShortcut::paste);
    co_await sleepFor(postPasteDelay_);
}

Task<void> OutputWriter::deleteCharacters(std::int64_t count) {
    if (count < 1) co_return;
    co_await pressBackspaces(count);
    co_await sleepFor(afterBackspaces);
}

Task<void> OutputWriter::pressBackspaces(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        keys_->pressKey({keys::backspace, {}});
        co_await sleepFor(betweenBackspaces);
    }
}

Task<std::string> OutputWriter::writeImage(std::string imageBytes, std::optional<std::string> successMessage,
                                           bool pasteIntoApp) {
    auto image = co_await imageDecodedOnWorker(std::move(imageBytes));
    if (!image) throw OutputWriterError(OutputWriterError::Kind::invalidImageData);
    pasteboard_->clearContents();
    pasteboard_->writeImage(*image);
    if (pasteIntoApp) co_await sendPasteShortcut();
    co_return successMessage ? std::move(*successMessage) : std::string(defaultImageMessage);
}

}  // namespace corvanta
