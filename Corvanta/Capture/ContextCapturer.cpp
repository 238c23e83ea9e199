#include "Capture/ContextCapturer.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>

#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

constexpr std::string_view kTag = "ContextCapturer";

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

bool selectsSomething(const std::optional<AccessibleTextRange>& range) {
    return range && !range->isNotFound() && range->length > 0;
}

// The focused element, unless accessibility is not trusted or it is a password field.
std::shared_ptr<AccessibleElement> readableFocusedElement(Accessibility& accessibility) {
    if (!accessibility.isTrusted()) return nullptr;
    auto element = accessibility.focusedElement();
    if (!element || element->isPasswordField()) return nullptr;
    return element;
}

std::optional<AccessibilityTextSnapshot> readSnapshot(Accessibility& accessibility) {
    const auto element = readableFocusedElement(accessibility);
    if (!element) return std::nullopt;
    auto value = element->value();
    if (!value) return std::nullopt;
    return AccessibilityTextSnapshot{std::move(*value), element->selectedRange()};
}

// Breadth-first through the focused window: the first element (password fields skipped) for
// which `probe` finds something, within the depth and element limits.
template <class Probe>
auto searchFocusedWindow(Accessibility& accessibility, Probe probe) -> decltype(probe(std::declval<AccessibleElement&>())) {
    struct Entry {
        std::shared_ptr<AccessibleElement> element;
        int depth;
    };
    auto window = accessibility.focusedWindow();
    if (!window) return std::nullopt;
    std::deque<Entry> queue{{std::move(window), 0}};
    int visited = 0;
    while (!queue.empty() && visited < ContextCapturer::windowSearchMaxElements) {
        Entry entry = std::move(queue.front());
        queue.pop_front();
        ++visited;
        if (!entry.element->isPasswordField()) {
            if (auto found = probe(*entry.element)) return found;
        }
        if (entry.depth >= ContextCapturer::windowSearchMaxDepth) continue;
        const int children = entry.element->childCount();
        for (int i = 0; i < children; ++i) {
            // Elements beyond the limit would never be visited: do not even fetch them.
            if (visited + static_cast<int>(queue.size()) >= ContextCapturer::windowSearchMaxElements) break;
            if (auto child = entry.element->childAt(i)) queue.push_back({std::move(child), entry.depth + 1});
        }
    }
    return std::nullopt;
}

std::optional<std::string> nonEmptySelectedText(AccessibleElement& element) {
    return nonEmpty(element.selectedText());
}

std::optional<AccessibleTextRange> nonEmptySelectedRange(AccessibleElement& element) {
    auto range = element.selectedRange();
    if (!selectsSomething(range)) return std::nullopt;
    return range;
}

std::optional<std::string> readSelectedText(Accessibility& accessibility, bool searchWindow) {
    if (!accessibility.isTrusted()) return std::nullopt;
    auto focused = accessibility.focusedElement();
    if (focused && focused->isPasswordField()) return std::nullopt;
    if (focused) {
        if (auto text = nonEmptySelectedText(*focused)) return text;
    }
    if (!searchWindow) return std::nullopt;
    return searchFocusedWindow(accessibility, nonEmptySelectedText);
}

std::optional<AccessibleTextRange> readSelectedRange(Accessibility& accessibility, bool searchWindow) {
    if (!accessibility.isTrusted()) return std::nullopt;
    auto focused = accessibility.focusedElement();
    if (focused && focused->isPasswordField()) return std::nullopt;
    const std::optional<AccessibleTextRange> focusedRange =
        focused ? focused->selectedRange() : std::optional<AccessibleTextRange>();
    if (selectsSomething(focusedRange) || !searchWindow) return focusedRange;
    if (auto found = searchFocusedWindow(accessibility, nonEmptySelectedRange)) return found;
    return focusedRange;
}

std::optional<std::int64_t> readSelectionLength(Accessibility& accessibility) {
    const auto element = readableFocusedElement(accessibility);
    if (!element) return std::nullopt;
    const auto range = element->selectedRange();
    if (!range) return std::nullopt;
    return std::max<std::int64_t>(range->length, 0);
}

bool readFocusedIsPassword(Accessibility& accessibility) {
    if (!accessibility.isTrusted()) return false;
    const auto element = accessibility.focusedElement();
    return element && element->isPasswordField();
}

// Runs an accessibility query; a query that throws counts as unreadable.
template <class Query>
auto guardedQuery(Accessibility& accessibility, const Query& query) {
    using Result = decltype(query(accessibility));
    try {
        return query(accessibility);
    } catch (const std::exception& error) {
        log(kTag, std::string("Accessibility query failed: ") + error.what());
        return Result{};
    }
}

// Runs an accessibility query on a worker (the queries block).
template <class Query>
auto queryOnWorker(std::shared_ptr<Accessibility> accessibility, Query query) {
    return onWorker([accessibility = std::move(accessibility), query] { return guardedQuery(*accessibility, query); });
}

// The worker functions below are built here, outside the coroutines that await them: GCC 12
// miscompiles init-captures of lambdas written inside a coroutine body (a moved capture is
// destroyed twice).
auto selectedTextOnWorker(std::shared_ptr<Accessibility> accessibility, bool searchWindow) {
    return queryOnWorker(std::move(accessibility), [searchWindow](Accessibility& target) {
        return readSelectedText(target, searchWindow);
    });
}

auto selectedRangeOnWorker(std::shared_ptr<Accessibility> accessibility, bool searchWindow) {
    return queryOnWorker(std::move(accessibility), [searchWindow](Accessibility& target) {
        return readSelectedRange(target, searchWindow);
    });
}

int widthBound(double maxWidth) {
    return static_cast<int>(std::clamp(maxWidth, 1.0, 1.0e6) + 0.5);
}

std::optional<std::string> encodedOrLogged(Expected<std::string> encoded) {
    if (!encoded) {
        log(kTag, "Failed to encode screenshot: " + encoded.error().message);
        return std::nullopt;
    }
    return std::move(encoded).value();
}

std::optional<std::string> encodeScreenshot(const QImage& image, const ScreenshotSettings& settings) {
    const QImage scaled = scaledToFit(image, ImageBound::maxWidth(widthBound(settings.maxWidth)));
    return encodedOrLogged(encodeJpeg(scaled, std::clamp(settings.quality, 0.0, 1.0)));
}

auto screenshotEncodedOnWorker(QImage image, ScreenshotSettings settings) {
    return onWorker([image = std::move(image), settings] { return encodeScreenshot(image, settings); });
}

auto regionEncodedOnWorker(QImage image) {
    return onWorker([image = std::move(image)] { return encodedOrLogged(encodePng(image)); });
}

}  // namespace

ContextCapturer::ContextCapturer(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<KeySynthesizer> keys,
                                 std::shared_ptr<Pasteboard> pasteboard,
                                 std::shared_ptr<FrontmostApplication> frontmost,
                                 std::shared_ptr<ScreenCapture> screens)
    : accessibility_(std::move(accessibility)),
      keys_(std::move(keys)),
      pasteboard_(std::move(pasteboard)),
      frontmost_(std::move(frontmost)),
      screens_(std::move(screens)) {}

std::optional<AccessibilityTextSnapshot> ContextCapturer::fetchFocusedTextSnapshotOnMain() {
    return guardedQuery(*accessibility_, readSnapshot);
}

void ContextCapturer::readFocusedTextSnapshot(SnapshotCallback done) {
    if (!accessibility_->isTrusted()) {
        done(std::nullopt);
        return;
    }
    try {
        accessibility_->readFocusedText([done](std::optional<FocusedText> text) {
            if (!text) return done(std::nullopt);
            done(AccessibilityTextSnapshot{std::move(text->value), text->selectedRange});
        });
    } catch (const std::exception& error) {
        log(kTag, std::string("Accessibility query failed: ") + error.what());
        done(std::nullopt);
    }
}

Task<std::optional<AccessibilityTextSnapshot>> ContextCapturer::fetchFocusedTextSnapshot() {
    co_return co_await queryOnWorker(accessibility_, readSnapshot);
}

Task<std::optional<AccessibilityTextSnapshot>> ContextCapturer::focusedTextSnapshot() {
    return fetchFocusedTextSnapshot();
}

Task<std::optional<std::string>> ContextCapturer::fetchSelectedText(bool searchWindow) {
    co_return co_await selectedTextOnWorker(accessibility_, searchWindow);
}

Task<std::optional<AccessibleTextRange>> ContextCapturer::fetchSelectedTextRange(bool searchWindow) {
    co_return co_await selectedRangeOnWorker(accessibility_, searchWindow);
}

Task<std::optional<std::int64_t>> ContextCapturer::fetchSelectedTextLength() {
    co_return co_await queryOnWorker(accessibility_, readSelectionLength);
}

Task<bool> ContextCapturer::focusedFieldIsPassword() {
    co_return co_await queryOnWorker(accessibility_, readFocusedIsPassword);
}

Task<std::optional<std::string>> ContextCapturer::captureSelectionViaClipboard(bool selectAllIfEmpty) {
    if (co_await focusedFieldIsPassword()) {
        log(kTag, "Clipboard fallback skipped: the focused field is a password field");
        co_return std::nullopt;
    }
    const PasteboardItems saved = pasteboard_->saveItems();
    const std::int64_t savedChangeCount = pasteboard_->changeCount();
    std::optional<std::string> copied;
    std::exception_ptr failure;
    try {
        copied = co_await copyWithOptionalSelectAll(selectAllIfEmpty);
    } catch (...) {
        failure = std::current_exception();
    }
    if (pasteboard_->changeCount() != savedChangeCount) pasteboard_->restoreItems(saved);
    if (failure) std::rethrow_exception(failure);

    if (copied) {
        log(kTag, "Clipboard fallback captured selection, length: " + std::to_string(text::graphemeCount(*copied)));
    } else {
        log(kTag, "Clipboard fallback captured nothing");
    }
    co_return copied;
}

Task<std::optional<std::string>> ContextCapturer::copyWithOptionalSelectAll(bool selectAllIfEmpty) {
    auto copied = co_await copySelection();
    if (copied || !selectAllIfEmpty) co_return copied;
    if (!keys_->pressShortcut(EditShortcut::selectAll)) co_return std::nullopt;
    co_await sleepFor(selectAllWait);
    co_return co_await copySelection();
}

Task<std::optional<std::string>> ContextCapturer::copySelection() {
    const std::int64_t before = pasteboard_->changeCount();
    if (!keys_->pressShortcut(EditShortcut::copy)) co_return std::nullopt;
    co_await sleepFor(copyWait);
    if (pasteboard_->changeCount() == before) co_return std::nullopt;
    co_return nonEmpty(pasteboard_->readString());
}

Task<CapturedContext> ContextCapturer::captureContext(std::string inputBuffer, bool includeScreenshot,
                                                      std::optional<std::string> selection) {
    CapturedContext context;
    context.inputBuffer = std::move(inputBuffer);
    if (const auto application = frontmost_->current()) {
        context.appBundleID = nonEmpty(application->identifier);
        context.appName = nonEmpty(application->name);
    }
    context.windowTitle = nonEmpty(frontmost_->focusedWindowTitle());
    if (includeScreenshot) context.screenshotData = co_await captureScreenshot();
    if (selection) {
        context.selection = std::move(selection);
    } else {
        context.selection = co_await fetchSelectedText(true);
    }
    co_return context;
}

Task<CapturedContext> ContextCapturer::captureExternalContext(std::string inputBuffer) {
    CapturedContext context;
    context.inputBuffer = std::move(inputBuffer);
    if (const auto external = frontmost_->lastExternal()) {
        context.appBundleID = nonEmpty(external->application.identifier);
        context.appName = nonEmpty(external->application.name);
        context.windowTitle = nonEmpty(external->title);
        if (frontmost_->externalIsFrontmost()) context.selection = co_await fetchSelectedText(true);
    }
    co_return context;
}

Task<std::optional<std::string>> ContextCapturer::captureScreenshot() {
    const ScreenshotSettings settings = screenshot_;
    std::optional<QImage> image;
    try {
        switch (settings.mode) {
            case ScreenshotMode::none: co_return std::nullopt;
            case ScreenshotMode::focusedWindow: image = co_await screens_->captureFocusedWindow(); break;
            case ScreenshotMode::fullScreen: image = co_await screens_->captureDisplay(); break;
        }
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        log(kTag, std::string("Screenshot failed: ") + error.what());
        co_return std::nullopt;
    }
    if (!image || image->isNull()) co_return std::nullopt;
    co_return co_await screenshotEncodedOnWorker(std::move(*image), settings);
}

Task<std::optional<std::string>> ContextCapturer::captureInteractiveScreenshot() {
    auto image = co_await screens_->captureUserRegion();
    if (!image || image->isNull()) co_return std::nullopt;
    co_return co_await regionEncodedOnWorker(std::move(*image));
}

}  // namespace corvanta
