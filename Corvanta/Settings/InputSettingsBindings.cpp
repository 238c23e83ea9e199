#include "Settings/InputSettingsBindings.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.h"
#include "Input/HotkeyManager.h"
#include "Localization/UIText.h"
#include "Providers/PollinationsService.h"
#include "Storage/StorageManager.h"
#include "Storage/TriggerWords.h"

namespace corvanta {

namespace {

constexpr double kLongestSilenceTimeout = 120;

double AppSettings::*timeoutField(SilenceTimeout which) {
    return which == SilenceTimeout::voiceInput ? &AppSettings::voiceInputSilenceTimeoutSeconds
                                               : &AppSettings::voiceDictationSilenceTimeoutSeconds;
}

}  // namespace

std::vector<std::string> AppSettings::*triggerField(TriggerList list) {
    switch (list) {
        case TriggerList::textInputImage: return &AppSettings::textInputImageTriggers;
        case TriggerList::textInputEdit: return &AppSettings::textInputEditTriggers;
        case TriggerList::voiceInputImage: return &AppSettings::voiceInputImageTriggers;
        case TriggerList::voiceInputEdit: return &AppSettings::voiceInputEditTriggers;
    }
    return &AppSettings::textInputImageTriggers;
}

const std::vector<std::string>& builtInTriggers(TriggerList list) {
    const bool image = list == TriggerList::textInputImage || list == TriggerList::voiceInputImage;
    return image ? defaultImageTriggers() : defaultEditTriggers();
}

std::optional<std::string> hotkeyHighlightText(std::optional<HotkeyTarget> highlighted, HotkeyTarget row) {
    if (!isHighlightedRow(highlighted, row)) return std::nullopt;
    return uitext::updated();
}

std::optional<double> clampedSilenceTimeout(double seconds) {
    if (std::isnan(seconds)) return std::nullopt;
    return std::clamp(seconds, 0.0, kLongestSilenceTimeout);
}

DictationModelPreference dictationPreference(const AppSettings& settings) {
    return settings.voiceDictationPreference == "quality" ? DictationModelPreference::quality
                                                           : DictationModelPreference::speed;
}

InputSettingsBindings::InputSettingsBindings(StorageManager& storage, HotkeyManager& hotkeys,
                                             PollinationsService* gateway)
    : storage_(storage), gateway_(gateway), writes_(storage, hotkeys, HeldChordRelease::ownOnSwitchOff) {}

const AppSettings& InputSettingsBindings::settings() const { return storage_.settings(); }

AppLanguage InputSettingsBindings::triggerLanguage() const { return effectiveLanguageOrEnglish(settings()); }

const std::vector<std::string>& InputSettingsBindings::triggers(TriggerList list) const {
    return settings().*triggerField(list);
}

void InputSettingsBindings::setTriggers(TriggerList list, const std::vector<std::string>& words) {
    std::vector<std::string> normalized = normalizedWords(words);
    storage_.updateSettings([&](AppSettings& s) { s.*triggerField(list) = std::move(normalized); });
    storage_.saveSettings();
}

double InputSettingsBindings::silenceTimeout(SilenceTimeout which) const { return settings().*timeoutField(which); }

void InputSettingsBindings::setSilenceTimeout(SilenceTimeout which, double seconds) {
    const std::optional<double> stored = clampedSilenceTimeout(seconds);
    if (!stored) return;
    storage_.updateSettings([&](AppSettings& s) { s.*timeoutField(which) = *stored; });
    storage_.saveSettings();
}

DictationModelPreference InputSettingsBindings::preference() const { return dictationPreference(settings()); }

void InputSettingsBindings::setPreference(DictationModelPreference preference) {
    const std::string raw(rawValue(preference));
    storage_.updateSettings([&](AppSettings& s) { s.voiceDictationPreference = raw; });
    storage_.saveSettings();
    if (gateway_ == nullptr) return;
    const DictationModelPreference pushed = text::lowercased(text::trimmed(raw)) == "quality"
                                                ? DictationModelPreference::quality
                                                : DictationModelPreference::speed;
    gateway_->update([pushed](GatewaySettings& g) { g.dictationModelPreference = pushed; });
}

void InputSettingsBindings::setCorrectionEnabled(bool enabled) {
    storage_.updateSettings([enabled](AppSettings& s) {
        s.voiceDictationCorrectionEnabled = enabled;
        if (enabled) s.voiceDictationPolishEnabled = false;
    });
    storage_.saveSettings();
}

void InputSettingsBindings::setFormattingEnabled(bool enabled) {
    storage_.updateSettings([enabled](AppSettings& s) { s.voiceDictationFormattingEnabled = enabled; });
    storage_.saveSettings();
}

void InputSettingsBindings::setPolishEnabled(bool enabled) {
    storage_.updateSettings([enabled](AppSettings& s) {
        s.voiceDictationPolishEnabled = enabled;
        if (enabled) s.voiceDictationCorrectionEnabled = false;
    });
    storage_.saveSettings();
}

}  // namespace corvanta
