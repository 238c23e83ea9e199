#include "Input/KeyRecorder.h"

#include <utility>

namespace corvanta {

namespace {

constexpr std::uint64_t masked(std::uint64_t flags) { return flags & hotkey_modifier::relevantMask; }

}  // namespace

KeyRecorder::KeyRecorder(MainLoop& loop, KeyboardState& keyboard)
    : loop_(loop), keyboard_(keyboard), self_(std::make_shared<KeyRecorder*>(this)) {}

KeyRecorder::~KeyRecorder() { cancelCommit(); }

void KeyRecorder::start() {
    keyboard_.reload();
    recording_ = true;
    cancelCommit();
    heldModifierKeys_.clear();
    pressedKeys_.clear();
    lastNonEmptyModifiers_ = 0;
    lastNonEmptyAt_.reset();
    clearPending();
    if (onPreview) onPreview(std::nullopt);
}

void KeyRecorder::stop() {
    recording_ = false;
    cancelCommit();
}

bool KeyRecorder::keyPressed(std::uint32_t scanCode, std::uint64_t eventModifiers) {
    if (!recording_) return false;
    if (keyboard_.isModifierKey(scanCode)) {
        // Locks and AltGr are no hotkey modifiers; a repeated press of a held modifier changes
        // nothing.
        if (keyboard_.modifierOfKey(scanCode) && heldModifierKeys_.insert(scanCode).second) modifiersChanged();
        return true;
    }
    const std::optional<KeyCode> key = keyboard_.storedKey(scanCode);
    if (!key || *key == 0) {
        refuse();
        return true;
    }
    pressedKeys_.insert(scanCode);
    handleKeyDown(*key, eventModifiers);
    return true;
}

bool KeyRecorder::keyReleased(std::uint32_t scanCode, bool autoRepeat) {
    if (!recording_) return false;
    if (autoRepeat) return true;
    if (keyboard_.modifierOfKey(scanCode)) {
        // Also for a modifier that went down before the recording started: the physical state
        // changed, so the commit wait restarts.
        heldModifierKeys_.erase(scanCode);
        modifiersChanged();
        return true;
    }
    if (keyboard_.isModifierKey(scanCode)) return true;
    pressedKeys_.erase(scanCode);
    sendPreview();
    scheduleCommit();
    return true;
}

void KeyRecorder::handleKeyDown(KeyCode key, std::uint64_t eventModifiers) {
    const std::chrono::milliseconds now = loop_.now();
    std::uint64_t modifiers = masked(keyboard_.heldModifiers() | eventModifiers | currentModifiers());
    if (modifiers == 0 && lastNonEmptyAt_ && now - *lastNonEmptyAt_ <= modifierGraceInterval) {
        modifiers = lastNonEmptyModifiers_;
    }
    // The last key pressed wins.
    pendingKey_ = key;
    pendingModifiers_ = modifiers;
    sendPreview();
    scheduleCommit();
}

void KeyRecorder::modifiersChanged() {
    const std::uint64_t current = currentModifiers();
    if (current != 0) {
        lastNonEmptyModifiers_ = current;
        lastNonEmptyAt_ = loop_.now();
        // A newly pressed modifier replaces the modifier-only chord; releasing never shrinks it.
        if (allowModifiersOnly_ && (current & ~pendingModifierOnly_) != 0) pendingModifierOnly_ = current;
    }
    sendPreview();
    scheduleCommit();
}

void KeyRecorder::refuse() {
    clearPending();
    cancelCommit();
    if (onPreview) onPreview(std::nullopt);
    if (onRefused) onRefused();
}

void KeyRecorder::scheduleCommit() {
    if (!recording_) return;
    cancelCommit();
    commitTimer_ = loop_.postAfter(recordDelay, [weak = std::weak_ptr<KeyRecorder*>(self_)] {
        if (const auto self = weak.lock()) {
            (*self)->commitTimer_.reset();
            (*self)->commitIfReleased();
        }
    });
}

void KeyRecorder::commitIfReleased() {
    if (!recording_ || isAnyKeyHeld()) return;
    HotkeyConfig chord;
    if (pendingKey_) {
        chord = {*pendingKey_, pendingModifiers_};
    } else if (allowModifiersOnly_ && pendingModifierOnly_ != 0) {
        chord = {0, pendingModifierOnly_};
    } else {
        return;
    }
    const std::weak_ptr<KeyRecorder*> weak = self_;
    if (!onCommit || !onCommit(chord) || weak.expired()) return;
    clearPending();
    pressedKeys_.clear();
    sendPreview();
}

void KeyRecorder::sendPreview() {
    if (!recording_ || !onPreview) return;
    if (pendingKey_) {
        onPreview(HotkeyConfig{*pendingKey_, pendingModifiers_});
    } else if (allowModifiersOnly_ && pendingModifierOnly_ != 0) {
        onPreview(HotkeyConfig{0, pendingModifierOnly_});
    } else if (const std::uint64_t held = masked(keyboard_.heldModifiers() | currentModifiers()); held != 0) {
        onPreview(HotkeyConfig{0, held});
    } else {
        onPreview(std::nullopt);
    }
}

bool KeyRecorder::isAnyKeyHeld() {
    return !pressedKeys_.empty() || masked(keyboard_.heldModifiers()) != 0 || currentModifiers() != 0;
}

std::uint64_t KeyRecorder::currentModifiers() const {
    Modifiers held;
    for (const std::uint32_t scanCode : heldModifierKeys_) {
        if (const auto modifier = keyboard_.modifierOfKey(scanCode)) held = held | *modifier;
    }
    return storedFromModifiers(held);
}

void KeyRecorder::cancelCommit() {
    if (const auto timer = std::exchange(commitTimer_, std::nullopt)) loop_.cancel(*timer);
}

void KeyRecorder::clearPending() {
    pendingKey_.reset();
    pendingModifiers_ = 0;
    pendingModifierOnly_ = 0;
}

}  // namespace corvanta
