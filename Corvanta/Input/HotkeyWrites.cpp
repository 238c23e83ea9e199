#include "Input/HotkeyWrites.h"

#include "Input/HotkeyManager.h"
#include "Input/HotkeySettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

// Where one hotkey lives in the settings record and in the listener.
struct Fields {
    HotkeyConfig AppSettings::*settingsChord;
    bool AppSettings::*settingsEnabled;
    HotkeyConfig HotkeyManager::*listenerChord;
    bool HotkeyManager::*listenerEnabled;
    bool voice;  // recognised on modifier changes; its held state must be forgotten on change
};

Fields fieldsOf(HotkeyTarget target) {
    using S = AppSettings;
    using H = HotkeyManager;
    switch (target) {
        case HotkeyTarget::openDashboard:
            return {&S::dashboardHotkey, &S::dashboardHotkeyEnabled, &H::dashboardHotkey, &H::dashboardHotkeyEnabled,
                    false};
        case HotkeyTarget::textInput:
            return {&S::toggleHotkey, &S::toggleHotkeyEnabled, &H::toggleHotkey, &H::toggleHotkeyEnabled, false};
        case HotkeyTarget::textSelectionToggle:
            return {&S::textSelectionHotkey, &S::textSelectionHotkeyEnabled, &H::textSelectionHotkey,
                    &H::textSelectionHotkeyEnabled, false};
        case HotkeyTarget::voiceInput:
            return {&S::voiceHotkey, &S::voiceHotkeyEnabled, &H::voiceHotkey, &H::voiceHotkeyEnabled, true};
        case HotkeyTarget::voiceDictation:
            return {&S::voiceDictationHotkey, &S::voiceDictationHotkeyEnabled, &H::voiceDictationHotkey,
                    &H::voiceDictationHotkeyEnabled, true};
        case HotkeyTarget::autoReply:
            return {&S::autoReplyHotkey, &S::autoReplyHotkeyEnabled, &H::autoReplyHotkey, &H::autoReplyHotkeyEnabled,
                    false};
        case HotkeyTarget::immersive:
            return {&S::immersiveHotkey, &S::immersiveHotkeyEnabled, &H::immersiveHotkey, &H::immersiveHotkeyEnabled,
                    false};
        case HotkeyTarget::immersiveScreenshot:
            return {&S::immersiveScreenshotHotkey, &S::immersiveScreenshotHotkeyEnabled, &H::immersiveScreenshotHotkey,
                    &H::immersiveScreenshotHotkeyEnabled, false};
        case HotkeyTarget::cancel:
            return {&S::cancelHotkey, &S::cancelHotkeyEnabled, &H::cancelHotkey, &H::cancelHotkeyEnabled, false};
        case HotkeyTarget::toggleAllHotkeys:
            return {&S::toggleAllHotkeysHotkey, &S::toggleAllHotkeysHotkeyEnabled, &H::toggleAllHotkeysHotkey,
                    &H::toggleAllHotkeysHotkeyEnabled, false};
    }
    return fieldsOf(HotkeyTarget::openDashboard);
}

}  // namespace

HotkeyConfig HotkeyWrites::chord(HotkeyTarget target) const { return storage_.settings().*fieldsOf(target).settingsChord; }

bool HotkeyWrites::isEnabled(HotkeyTarget target) const {
    return storage_.settings().*fieldsOf(target).settingsEnabled;
}

void HotkeyWrites::setChord(HotkeyTarget target, const HotkeyConfig& chord) {
    const Fields fields = fieldsOf(target);
    storage_.updateSettings([&](AppSettings& s) { s.*fields.settingsChord = chord; });
    hotkeys_.*fields.listenerChord = chord;
    applied(fields.voice && release_ == HeldChordRelease::bothOnVoiceChange);
}

void HotkeyWrites::setEnabled(HotkeyTarget target, bool enabled) {
    const Fields fields = fieldsOf(target);
    storage_.updateSettings([&](AppSettings& s) { s.*fields.settingsEnabled = enabled; });
    hotkeys_.*fields.listenerEnabled = enabled;
    if (release_ == HeldChordRelease::ownOnSwitchOff) {
        if (!enabled) releaseOwnHold(target);
        applied(false);
        return;
    }
    applied(fields.voice);
}

void HotkeyWrites::setHotkeysEnabled(bool enabled) {
    storage_.updateSettings([&](AppSettings& s) { s.hotkeysEnabled = enabled; });
    hotkeys_.hotkeysEnabled = enabled;
    if (!enabled) hotkeys_.resetFnLongPress();
    applied(true);
}

void HotkeyWrites::setFnLongPressEnabled(bool enabled) {
    storage_.updateSettings([&](AppSettings& s) { s.voiceDictationFnLongPressEnabled = enabled; });
    hotkeys_.voiceDictationFnLongPressEnabled = enabled;
    if (!enabled) hotkeys_.resetFnLongPress();
    applied(false);
}

void HotkeyWrites::releaseOwnHold(HotkeyTarget target) {
    if (target == HotkeyTarget::voiceInput) hotkeys_.releaseVoiceModifier();
    if (target == HotkeyTarget::voiceDictation) hotkeys_.releaseVoiceDictationModifier();
}

void HotkeyWrites::restoreDefaults(const AppSettings& d) {
    storage_.updateSettings([&d](AppSettings& s) {
        s.toggleHotkey = d.toggleHotkey;
        s.toggleHotkeyEnabled = d.toggleHotkeyEnabled;
        s.textSelectionHotkey = d.textSelectionHotkey;
        s.textSelectionHotkeyEnabled = d.textSelectionHotkeyEnabled;
        s.voiceHotkey = d.voiceHotkey;
        s.voiceHotkeyEnabled = d.voiceHotkeyEnabled;
        s.voiceDictationHotkey = d.voiceDictationHotkey;
        s.voiceDictationHotkeyEnabled = d.voiceDictationHotkeyEnabled;
        s.voiceDictationFnLongPressEnabled = d.voiceDictationFnLongPressEnabled;
        s.voiceInputSilenceTimeoutSeconds = d.voiceInputSilenceTimeoutSeconds;
        s.voiceDictationSilenceTimeoutSeconds = d.voiceDictationSilenceTimeoutSeconds;
        s.voiceDictationCorrectionEnabled = d.voiceDictationCorrectionEnabled;
        s.voiceDictationFormattingEnabled = d.voiceDictationFormattingEnabled;
        s.voiceDictationPolishEnabled = d.voiceDictationPolishEnabled;
        s.voiceDictationPreference = d.voiceDictationPreference;
        s.cancelHotkey = d.cancelHotkey;
        s.cancelHotkeyEnabled = d.cancelHotkeyEnabled;
        s.autoReplyHotkey = d.autoReplyHotkey;
        s.autoReplyHotkeyEnabled = d.autoReplyHotkeyEnabled;
        s.toggleAllHotkeysHotkey = d.toggleAllHotkeysHotkey;
        s.toggleAllHotkeysHotkeyEnabled = d.toggleAllHotkeysHotkeyEnabled;
        s.dashboardHotkey = d.dashboardHotkey;
        s.dashboardHotkeyEnabled = d.dashboardHotkeyEnabled;
        s.immersiveHotkey = d.immersiveHotkey;
        s.immersiveHotkeyEnabled = d.immersiveHotkeyEnabled;
        s.immersiveScreenshotHotkey = d.immersiveScreenshotHotkey;
        s.immersiveScreenshotHotkeyEnabled = d.immersiveScreenshotHotkeyEnabled;
        s.hotkeysEnabled = d.hotkeysEnabled;
    });
    storage_.saveSettings();

    applyHotkeySettings(hotkeys_, storage_.settings());
}

void HotkeyWrites::applied(bool voiceChanged) {
    storage_.saveSettings();
    if (voiceChanged) hotkeys_.releaseVoiceModifiers();
    hotkeys_.refreshSwallowableChords();
}

}  // namespace corvanta
