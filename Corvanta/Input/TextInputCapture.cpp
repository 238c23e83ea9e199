#include "Input/TextInputCapture.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "Foundation/Text.h"
#include "Platform/HotkeyConfig.h"
#include "Platform/Keys.h"

namespace corvanta::text_input {

using namespace text;

namespace {

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

std::optional<std::string> selectedText(const AccessibilityTextSnapshot& snapshot) {
    const auto& range = snapshot.selectedRange;
    if (!range || range->isNotFound() || range->length < 1 || range->location < 0) return std::nullopt;
    const auto end = static_cast<std::size_t>(range->location) + static_cast<std::size_t>(range->length);
    if (end > utf16Length(snapshot.value)) return std::nullopt;
    return substringUtf16(snapshot.value, {static_cast<std::size_t>(range->location),
                                           static_cast<std::size_t>(range->length)});
}

// The non-blank inserted text between two snapshots: the whole-field diff, or beyond its limit
// the diff of the windows around both carets.
std::optional<std::string> insertedBetween(const AccessibilityTextSnapshot& initial,
                                           const AccessibilityTextSnapshot& current) {
    std::optional<InsertedText> diff = diffInsertedText(initial.value, current.value, wholeDiffLimit);
    if (!diff) {
        const auto before = textWindow(initial.value, initial.selectedRange, windowRadius);
        const auto after = textWindow(current.value, current.selectedRange, windowRadius);
        if (before && after) diff = diffInsertedText(*before, *after, windowDiffLimit);
    }
    if (!diff || isBlank(diff->inserted)) return std::nullopt;
    return std::move(diff->inserted);
}

}  // namespace

std::optional<InsertedText> diffInsertedText(std::string_view oldText, std::string_view newText, std::size_t limit) {
    if (hasMoreGraphemesThan(oldText, limit) || hasMoreGraphemesThan(newText, limit)) return std::nullopt;
    const ChangedCharacters changed = changedCharacters(oldText, newText);
    return InsertedText{std::string(newText.substr(changed.start, changed.afterEnd - changed.start)),
                        changed.removedCount};
}

std::optional<std::string> textWindow(std::string_view text, std::optional<AccessibleTextRange> range,
                                      std::int64_t radius) {
    const auto length = static_cast<std::int64_t>(utf16Length(text));
    if (length < 1 || radius < 1) return std::nullopt;
    std::int64_t centre = length;
    if (range) {
        const std::int64_t location = range->isNotFound() ? length : range->location;
        centre = std::clamp(location + std::max<std::int64_t>(range->length, 0), std::int64_t{0}, length);
    }
    const std::int64_t start = std::max<std::int64_t>(centre - radius, 0);
    const std::int64_t end = std::min(centre + radius, length);
    if (start >= end) return std::nullopt;
    // Both edges move outward to a code point boundary, so no character is split.
    const std::size_t from = byteOffset(text, static_cast<std::size_t>(start), Rounding::down);
    const std::size_t to = byteOffset(text, static_cast<std::size_t>(end), Rounding::up);
    return std::string(text.substr(from, to - from));
}

std::optional<std::string> typedTextFromSnapshots(const std::optional<AccessibilityTextSnapshot>& initial,
                                                  const std::optional<AccessibilityTextSnapshot>& current) {
    if (!current) return std::nullopt;
    if (initial) {
        if (auto inserted = insertedBetween(*initial, *current)) return inserted;
    }
    if (const auto selection = selectedText(*current)) {
        std::string text = trimmed(*selection);
        if (!text.empty()) return text;
    }
    if (!isBlank(current->value)) return current->value;
    return std::nullopt;
}

std::optional<TypedInput> resolveTypedInput(const std::optional<AccessibilityTextSnapshot>& current,
                                            const std::optional<std::string>& selection,
                                            const std::optional<AccessibilityTextSnapshot>& initial) {
    if (current && initial) {
        if (auto inserted = insertedBetween(*initial, *current)) {
            const auto count = static_cast<std::int64_t>(graphemeCount(*inserted));
            return TypedInput{std::move(*inserted), count, false};
        }
    }
    if (selection && !isBlank(*selection)) return TypedInput{trimmed(*selection), 0, true};
    if (current) {
        if (const auto selected = selectedText(*current); selected && !isBlank(*selected)) {
            return TypedInput{trimmed(*selected), 0, true};
        }
    }
    return std::nullopt;
}

ReplacementStrategy replacementStrategy(std::string_view instruction, const std::optional<std::string>& selection,
                                        std::int64_t defaultDeleteCount, bool countWholeInput) {
    if (selection && !selection->empty()) return {ReplacementStrategy::Method::replaceSelection, std::nullopt};
    const std::int64_t count =
        countWholeInput ? static_cast<std::int64_t>(graphemeCount(instruction)) : defaultDeleteCount;
    return {ReplacementStrategy::Method::deleteChars, count};
}

void applyKeystroke(std::string& buffer, const GlobalInputEvent& event) {
    if ((event.modifiers & (hotkey_modifier::command | hotkey_modifier::control)) != 0) return;
    constexpr KeyCode keypadEnter = 76;
    constexpr KeyCode forwardDelete = 117;
    switch (event.keyCode) {
        case keys::returnKey:
        case keypadEnter: buffer += '\n'; return;
        case keys::tab: buffer += '\t'; return;
        case keys::backspace:
        case forwardDelete: {
            buffer.resize(buffer.size() - graphemeSuffix(buffer, 1).size());
            return;
        }
        default: break;
    }
    const std::string_view chars = event.characters;
    std::string kept;
    std::int32_t i = 0;
    const auto size = static_cast<std::int32_t>(chars.size());
    while (i < size) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(chars.data(), i, size, c);
        if (c < 0) continue;  // malformed byte
        const bool keep = c == '\t' || c == '\n' || !(c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xF700 && c <= 0xF8FF));
        if (keep) kept.append(chars.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    buffer += kept;
}

std::optional<std::string> selectedTextOf(const AccessibilityTextSnapshot& snapshot) { return selectedText(snapshot); }

bool isInputMethodSource(const std::optional<KeyboardInputSource>& source) {
    if (!source) return false;
    using Type = KeyboardInputSource::Type;
    switch (source->type) {
        case Type::inputMethodWithoutModes:
        case Type::inputMethodModeEnabled:
        case Type::inputMode: return true;
        case Type::keyboardLayout:
        case Type::other: break;
    }
    return source->asciiCapable.has_value() && !*source->asciiCapable;
}

bool isPlainASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

bool isLearnableInput(std::string_view text, bool requireNonASCII) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    return !(requireNonASCII && isPlainASCII(t));
}

}  // namespace corvanta::text_input
