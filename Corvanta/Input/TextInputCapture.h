#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Capture/AccessibilityTextSnapshot.h"
#include "Capture/ReplacementStrategy.h"
#include "Platform/GlobalInputEvent.h"
#include "Platform/InputMethod.h"

// The text algorithms of a typed instruction: what the user typed between two snapshots of the
// focused field, the keystroke buffer, and how much of the field the answer replaces. Lengths are
// in characters (grapheme clusters) unless UTF-16 units are named.
namespace corvanta::text_input {

// Character limit of the whole-field diff, and the window radius (UTF-16 units) and limit of the
// windowed diff used beyond it.
inline constexpr std::size_t wholeDiffLimit = 20000;
inline constexpr std::int64_t windowRadius = 1600;
inline constexpr std::size_t windowDiffLimit = 4000;

struct InsertedText {
    std::string inserted;
    std::size_t removedCount = 0;
    friend bool operator==(const InsertedText&, const InsertedText&) = default;
};

// Common prefix and suffix of the two texts: the new characters between them and how many old
// characters they replaced. nullopt when either text has more than `limit` characters.
std::optional<InsertedText> diffInsertedText(std::string_view oldText, std::string_view newText, std::size_t limit);

// The part of `text` within `radius` UTF-16 units of the caret (the end of `range`, or the end of
// the text without a range), never splitting a code point. nullopt for an empty text, a radius
// below 1 or an empty window.
std::optional<std::string> textWindow(std::string_view text, std::optional<AccessibleTextRange> range,
                                      std::int64_t radius);

// The text typed between the two snapshots: the inserted text of the diff when it is not blank,
// else the current selection (trimmed), else the whole current value when not blank.
std::optional<std::string> typedTextFromSnapshots(const std::optional<AccessibilityTextSnapshot>& initial,
                                                  const std::optional<AccessibilityTextSnapshot>& current);

struct TypedInput {
    std::string text;
    std::int64_t deleteCount = 0;
    bool fromSelection = false;  // the text came from a selection, not from the snapshot diff
    friend bool operator==(const TypedInput&, const TypedInput&) = default;
};

// The instruction with the number of characters to delete before the caret.
std::optional<TypedInput> resolveTypedInput(const std::optional<AccessibilityTextSnapshot>& current,
                                            const std::optional<std::string>& selection,
                                            const std::optional<AccessibilityTextSnapshot>& initial);

// Replace a non-empty selection; otherwise delete the instruction's length (countWholeInput) or
// the default count.
ReplacementStrategy replacementStrategy(std::string_view instruction, const std::optional<std::string>& selection,
                                        std::int64_t defaultDeleteCount, bool countWholeInput);

// Applies one key-down to the keystroke buffer: Return/keypad Enter add a line feed, Tab a tab,
// Delete/Forward Delete remove the last character; Command or Control chords, function-key code
// points and control characters add nothing.
void applyKeystroke(std::string& buffer, const GlobalInputEvent& event);

// The snapshot's selected text, when its range is reported, not empty and inside the value.
std::optional<std::string> selectedTextOf(const AccessibilityTextSnapshot& snapshot);

// Whether the keyboard input source composes text (an input method), so that typed text may
// still sit in its composition: an input-method type, else a source that says it does not type
// ASCII. Nothing known about the source counts as no input method.
bool isInputMethodSource(const std::optional<KeyboardInputSource>& source);

bool isPlainASCII(std::string_view text);
bool isLearnableInput(std::string_view text, bool requireNonASCII);

}  // namespace corvanta::text_input
