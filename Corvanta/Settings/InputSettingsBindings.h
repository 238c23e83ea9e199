#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Input/HotkeyTarget.h"
#include "Input/HotkeyWrites.h"
#include "Providers/PollinationsModel.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

class HotkeyManager;
class PollinationsService;
class StorageManager;
struct AppSettings;

// The four stored trigger-word lists: image generation and image edit, for text and voice input.
enum class TriggerList { textInputImage, textInputEdit, voiceInputImage, voiceInputEdit };

std::vector<std::string> AppSettings::*triggerField(TriggerList list);
// The built-in list the stored list is split against (image or edit phrases).
const std::vector<std::string>& builtInTriggers(TriggerList list);

// The silence time-outs of voice input and of dictation.
enum class SilenceTimeout { voiceInput, voiceDictation };

// The badge of a hotkey row: "Updated" when the dashboard points at the row's hotkey, else none.
std::optional<std::string> hotkeyHighlightText(std::optional<HotkeyTarget> highlighted, HotkeyTarget row);

// A silence time-out as it may be stored: 0 or less (and -inf) becomes 0, above 120 (and +inf)
// becomes 120; not-a-number gives nullopt and must leave the stored value alone.
std::optional<double> clampedSilenceTimeout(double seconds);

// The stored dictation preference, quality only for exactly "quality".
DictationModelPreference dictationPreference(const AppSettings& settings);

// The bindings of the text-input, voice-input and voice-dictation pages. Each setter writes its
// settings field, schedules one save and pushes the value into the service that keeps a copy: the
// hotkey listener (through HotkeyWrites, which hands the event source its new chords) or the
// gateway. Switching the voice or dictation hotkey off forgets only that hotkey's held chord.
// Main loop only.
class InputSettingsBindings {
public:
    // `gateway` may be null (the preference then only reaches the settings).
    InputSettingsBindings(StorageManager& storage, HotkeyManager& hotkeys, PollinationsService* gateway);

    const AppSettings& settings() const;
    HotkeyWrites& hotkeys() { return writes_; }
    const HotkeyWrites& hotkeys() const { return writes_; }

    // The interface language the trigger-word card filters built-in words by (English when the
    // stored or system language is none of the six).
    AppLanguage triggerLanguage() const;

    const std::vector<std::string>& triggers(TriggerList list) const;
    // Stores normalizedWords() of `words` and saves.
    void setTriggers(TriggerList list, const std::vector<std::string>& words);

    double silenceTimeout(SilenceTimeout which) const;
    // Clamped to 0 … 120 and saved; not-a-number changes nothing.
    void setSilenceTimeout(SilenceTimeout which, double seconds);

    void setFnLongPressEnabled(bool enabled) { writes_.setFnLongPressEnabled(enabled); }

    DictationModelPreference preference() const;
    // Stores the raw value, saves, and sets the gateway's dictation preference.
    void setPreference(DictationModelPreference preference);

    // Correct and polish exclude each other: switching one on writes the other off, before the
    // one save. Format stands alone.
    void setCorrectionEnabled(bool enabled);
    void setFormattingEnabled(bool enabled);
    void setPolishEnabled(bool enabled);

private:
    StorageManager& storage_;
    PollinationsService* gateway_;
    HotkeyWrites writes_;
};

}  // namespace corvanta
