#include "Input/HotkeyManager.h"

#include <algorithm>
#include <utility>

#include "Foundation/Log.h"
#include "Platform/GlobalEventMonitors.h"
#include "Platform/GlobalInputSource.h"

namespace corvanta {

namespace {

constexpr std::uint64_t masked(std::uint64_t flags) { return flags & hotkey_modifier::relevantMask; }

// A chord matches a key-down when its switch is on, the key codes are equal and the held
// modifiers, seen through the mask, are exactly the chord's.
bool matches(const HotkeyConfig& chord, bool enabled, const GlobalInputEvent& event) {
    return enabled && event.keyCode == chord.keyCode && masked(event.modifiers) == masked(chord.modifiers);
}

bool isModifierOnly(const HotkeyConfig& chord) { return chord.keyCode == 0 && masked(chord.modifiers) != 0; }

void call(const HotkeyManager::Callback& callback) {
    if (callback) callback();
}

void hotkeyLog(std::string_view message) { log("Hotkey", message); }

}  // namespace

HotkeyManager::HotkeyManager(MainLoop& loop)
    : monitors(std::make_shared<GlobalEventMonitors>(loop)), loop_(loop), self_(std::make_shared<HotkeyManager*>(this)) {}

HotkeyManager::~HotkeyManager() {
    stop();
    resetFnLongPress();
}

void HotkeyManager::start(std::shared_ptr<GlobalInputSource> source) {
    stop();
    source->setSwallowableChords(swallowableChords(*this));
    std::weak_ptr<HotkeyManager*> weakSelf = self_;
    source->start(
        [weakSelf](const GlobalInputEvent& event) {
            const auto self = weakSelf.lock();
            return self && (*self)->handleEvent(event);
        },
        [weakSelf](const GlobalMouseEvent& event) {
            const auto self = weakSelf.lock();
            if (self && (*self)->monitors) (*self)->monitors->mouseEvent(event);
        });
    source_ = std::move(source);
}

void HotkeyManager::stop() {
    if (const auto source = std::exchange(source_, nullptr)) source->stop();
}

void HotkeyManager::refreshSwallowableChords() {
    if (source_) source_->setSwallowableChords(swallowableChords(*this));
}

HotkeyPause HotkeyManager::pause() {
    if (pauses_++ == 0) {
        releaseVoiceModifiers();
        resetFnLongPress();
        refreshSwallowableChords();
    }
    return HotkeyPause(self_);
}

void HotkeyManager::endPause() {
    if (pauses_ == 0) return;
    if (--pauses_ == 0) {
        releaseVoiceModifiers();
        refreshSwallowableChords();
    }
}

HotkeyPause& HotkeyPause::operator=(HotkeyPause&& other) noexcept {
    if (this != &other) {
        release();
        manager_ = std::move(other.manager_);
        other.manager_.reset();
    }
    return *this;
}

void HotkeyPause::release() {
    if (const auto manager = std::exchange(manager_, {}).lock()) (*manager)->endPause();
}

bool HotkeyManager::handleEvent(const GlobalInputEvent& event) {
    switch (event.type) {
        case GlobalInputEvent::Type::leftMouseUp:
            // The mouse handler hands the button's changes, with positions, to the observers.
            return false;
        case GlobalInputEvent::Type::keyUp:
            if (monitors) monitors->keyEvent(event);
            return false;
        case GlobalInputEvent::Type::flagsChanged:
            return !isPaused() && handleFlagsChanged(event);
        case GlobalInputEvent::Type::keyDown: {
            // Observers first: a handler may not stop them from seeing the press.
            const std::shared_ptr<GlobalEventMonitors> observers = monitors;
            if (observers) observers->keyEvent(event);
            return !isPaused() && handleKeyDown(event);
        }
    }
    return false;
}

Subscription HotkeyManager::observeKeyDown(EventCallback observer) {
    const std::shared_ptr<GlobalEventMonitors> hub = monitors;
    if (!hub || !observer) return {};
    const auto token = hub->add(monitored_event::keyDown, [observer = std::move(observer)](const MonitoredEvent& event) {
        observer(GlobalInputEvent{GlobalInputEvent::Type::keyDown, event.keyCode, event.modifiers, event.characters});
    });
    if (!token) return {};
    return Subscription([weakHub = std::weak_ptr<GlobalEventMonitors>(hub), id = *token] {
        if (const auto live = weakHub.lock()) live->remove(id);
    });
}

bool HotkeyManager::handleKeyDown(const GlobalInputEvent& event) {
    const std::shared_ptr<HotkeyStateTarget> target = stateMachine.lock();
    if (!target) return false;

    // Fn held as the modifier of another key is no long press.
    if (voiceDictationFnLongPressEnabled && fnLongPressArmed_ && !fnLongPressTriggered_) suppressFnLongPress();

    // Toggle-all works while the master switch is off; its owner flips the switch.
    if (matches(toggleAllHotkeysHotkey, toggleAllHotkeysHotkeyEnabled, event)) {
        call(onToggleAllHotkeysPressed);
        return true;
    }
    if (hotkeysEnabled && handleMatchedChords(event, *target)) return true;

    const InputState::Kind kind = target->currentState().kind;
    if (kind == InputState::Kind::listening || kind == InputState::Kind::recordingVideo) target->handleKeyDown(event);
    return false;
}

bool HotkeyManager::handleMatchedChords(const GlobalInputEvent& event, HotkeyStateTarget& target) {
    using Kind = InputState::Kind;
    if (matches(dashboardHotkey, dashboardHotkeyEnabled, event)) {
        call(onDashboardHotkeyPressed);
        return true;
    }
    if (matches(textSelectionHotkey, textSelectionHotkeyEnabled, event)) {
        call(onTextSelectionHotkeyPressed);
        return true;
    }
    if (matches(toggleHotkey, toggleHotkeyEnabled, event)) {
        const InputState state = target.currentState();
        switch (state.kind) {
            case Kind::idle:
            case Kind::completed:
            case Kind::error:
                hotkeyLog("Starting text listening");
                target.startTextListening();
                break;
            case Kind::listening:
                hotkeyLog("Committing text input");
                target.commitTextInput();
                break;
            case Kind::listeningVoice: hotkeyLog("Ignored - voice mode active"); break;
            case Kind::recordingVideo: hotkeyLog("Ignored - video mode active"); break;
            case Kind::processing: hotkeyLog("Ignored while processing"); break;
        }
        return true;
    }
    if (matches(immersiveHotkey, immersiveHotkeyEnabled, event)) {
        call(onImmersiveHotkeyPressed);
        return true;
    }
    if (matches(immersiveScreenshotHotkey, immersiveScreenshotHotkeyEnabled, event)) {
        call(onImmersiveScreenshotHotkeyPressed);
        return true;
    }
    if (matches(cancelHotkey, cancelHotkeyEnabled, event)) {
        const Kind kind = target.currentState().kind;
        if (kind == Kind::listening || kind == Kind::listeningVoice || kind == Kind::recordingVideo) {
            target.cancel();
            return true;
        }
        if (kind == Kind::processing) {
            target.cancelProcessing();
            return true;
        }
    }
    if (matches(autoReplyHotkey, autoReplyHotkeyEnabled, event) && target.currentState().isAtRest()) {
        call(onAutoReplyHotkeyPressed);
        return true;
    }
    // Modifier-only voice chords are handled on flag changes.
    if (voiceHotkey.keyCode != 0 && matches(voiceHotkey, voiceHotkeyEnabled, event)) {
        call(onVoiceHotkeyPressed);
        return true;
    }
    if (voiceDictationHotkey.keyCode != 0 && matches(voiceDictationHotkey, voiceDictationHotkeyEnabled, event)) {
        call(onVoiceDictationHotkeyPressed);
        return true;
    }
    return false;
}

bool HotkeyManager::handleFlagsChanged(const GlobalInputEvent& event) {
    if (!hotkeysEnabled) {
        resetFnLongPress();
        return false;
    }
    const std::uint64_t held = masked(event.modifiers);
    updateFnLongPress(held);
    const bool voice = updateModifierChord(voiceHotkey, voiceHotkeyEnabled, voiceModifiersPressed_,
                                           "Voice hotkey pressed (Control+Option)", onVoiceHotkeyPressed, held);
    const bool dictation =
        updateModifierChord(voiceDictationHotkey, voiceDictationHotkeyEnabled, voiceDictationModifiersPressed_,
                            "Voice dictation hotkey pressed", onVoiceDictationHotkeyPressed, held);
    return voice || dictation;
}

void HotkeyManager::updateFnLongPress(std::uint64_t held) {
    const bool dictationIsPlainFn = voiceDictationHotkeyEnabled && voiceDictationHotkey.keyCode == 0 &&
                                    masked(voiceDictationHotkey.modifiers) == hotkey_modifier::function;
    if (!voiceDictationFnLongPressEnabled || dictationIsPlainFn || held != hotkey_modifier::function) {
        resetFnLongPress();
        return;
    }
    if (fnLongPressArmed_) return;
    fnLongPressArmed_ = true;
    fnLongPressSuppressed_ = false;
    fnLongPressTriggered_ = false;
    scheduleFnLongPress();
}

// A modifier-only chord is pressed once all its modifiers are held (extra ones do not matter);
// the press calls the callback once, the release is swallowed without one.
bool HotkeyManager::updateModifierChord(const HotkeyConfig& chord, bool enabled, bool& pressed, const char* logLine,
                                        const Callback& callback, std::uint64_t held) {
    if (!enabled || !isModifierOnly(chord)) return false;
    const std::uint64_t wanted = masked(chord.modifiers);
    if ((held & wanted) == wanted) {
        if (pressed) return false;
        pressed = true;
        hotkeyLog(logLine);
        call(callback);
        return true;
    }
    if (!pressed) return false;
    pressed = false;
    return true;
}

void HotkeyManager::resetFnLongPress() {
    cancelFnTimer();
    fnLongPressArmed_ = false;
    fnLongPressSuppressed_ = false;
    fnLongPressTriggered_ = false;
}

void HotkeyManager::scheduleFnLongPress() {
    cancelFnTimer();
    std::weak_ptr<HotkeyManager*> weak = self_;
    fnLongPressTimer_ = loop_.postAfter(fnLongPressThreshold, [weak] {
        if (const auto self = weak.lock()) (*self)->fnLongPressFired();
    });
}

void HotkeyManager::fnLongPressFired() {
    fnLongPressTimer_.reset();
    if (!fnLongPressArmed_ || fnLongPressSuppressed_ || fnLongPressTriggered_) return;
    fnLongPressTriggered_ = true;
    std::weak_ptr<HotkeyManager*> weak = self_;
    loop_.post([weak] {
        if (const auto self = weak.lock()) call((*self)->onVoiceDictationHotkeyPressed);
    });
}

void HotkeyManager::suppressFnLongPress() {
    fnLongPressSuppressed_ = true;
    cancelFnTimer();
}

void HotkeyManager::cancelFnTimer() {
    if (fnLongPressTimer_) loop_.cancel(*fnLongPressTimer_);
    fnLongPressTimer_.reset();
}

std::vector<HotkeyConfig> swallowableChords(const HotkeyManager& hotkeys) {
    struct Entry {
        const HotkeyConfig& chord;
        bool enabled;
        bool modifierOnlyWhenCodeZero;  // the voice chords use key code 0 for "no key"
    };
    const Entry entries[] = {
        {hotkeys.toggleAllHotkeysHotkey, hotkeys.toggleAllHotkeysHotkeyEnabled, false},
        {hotkeys.dashboardHotkey, hotkeys.dashboardHotkeyEnabled, false},
        {hotkeys.textSelectionHotkey, hotkeys.textSelectionHotkeyEnabled, false},
        {hotkeys.toggleHotkey, hotkeys.toggleHotkeyEnabled, false},
        {hotkeys.immersiveHotkey, hotkeys.immersiveHotkeyEnabled, false},
        {hotkeys.immersiveScreenshotHotkey, hotkeys.immersiveScreenshotHotkeyEnabled, false},
        {hotkeys.cancelHotkey, hotkeys.cancelHotkeyEnabled, false},
        {hotkeys.autoReplyHotkey, hotkeys.autoReplyHotkeyEnabled, false},
        {hotkeys.voiceHotkey, hotkeys.voiceHotkeyEnabled, true},
        {hotkeys.voiceDictationHotkey, hotkeys.voiceDictationHotkeyEnabled, true},
    };
    std::vector<HotkeyConfig> chords;
    if (hotkeys.isPaused()) return chords;
    for (const Entry& entry : entries) {
        const bool isToggleAll = &entry.chord == &hotkeys.toggleAllHotkeysHotkey;
        if (!entry.enabled || (!hotkeys.hotkeysEnabled && !isToggleAll)) continue;
        if (entry.modifierOnlyWhenCodeZero && entry.chord.keyCode == 0) continue;
        const HotkeyConfig chord{entry.chord.keyCode, entry.chord.modifiers & hotkey_modifier::relevantMask};
        if (std::find(chords.begin(), chords.end(), chord) == chords.end()) chords.push_back(chord);
    }
    return chords;
}

}  // namespace corvanta
