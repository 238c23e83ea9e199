#include "Platform/Fake/FakeGlobalInputSource.h"

#include <algorithm>

namespace corvanta {

void FakeGlobalInputSource::start(KeyHandler keyHandler, MouseHandler mouseHandler) {
    if (startFailure_) throw GlobalInputError(*startFailure_);
    keyHandler_ = std::move(keyHandler);
    mouseHandler_ = std::move(mouseHandler);
    running_ = true;
}

void FakeGlobalInputSource::stop() {
    running_ = false;
    keyHandler_ = nullptr;
    mouseHandler_ = nullptr;
}

bool FakeGlobalInputSource::isSwallowable(const GlobalInputEvent& event) const {
    if (event.type != GlobalInputEvent::Type::keyDown) return false;
    const std::uint64_t held = event.modifiers & hotkey_modifier::relevantMask;
    return std::any_of(chords_.begin(), chords_.end(), [&](const HotkeyConfig& chord) {
        return chord.keyCode == event.keyCode && (chord.modifiers & hotkey_modifier::relevantMask) == held;
    });
}

bool FakeGlobalInputSource::send(const GlobalInputEvent& event) {
    if (!running_ || !keyHandler_) return false;
    const bool swallow = keyHandler_(event);
    return swallow && isSwallowable(event);
}

void FakeGlobalInputSource::sendMouse(const GlobalMouseEvent& event) {
    if (!running_) return;
    if (mouseHandler_) mouseHandler_(event);
    if (event.button == GlobalMouseEvent::Button::left && !event.pressed && keyHandler_) {
        keyHandler_({GlobalInputEvent::Type::leftMouseUp, 0, event.modifiers, {}});
    }
}

}  // namespace corvanta
