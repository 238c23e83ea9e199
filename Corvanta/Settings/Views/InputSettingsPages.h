#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "Dashboard/DashboardContext.h"
#include "Foundation/Published.h"
#include "Input/HotkeyTarget.h"
#include "Kit/Views/PageScaffold.h"
#include "Settings/InputSettingsBindings.h"

class QVBoxLayout;

namespace corvanta {

class HotkeyCardRow;
class SegmentedControl;
class SettingCardNumberField;
class SettingCardToggle;
class SystemWakeWordsCard;
class WrappedLabel;

// A settings page's body: a page scroll over a column (spacing 20, padding 24).
class SettingsPageScroll : public PageScroll {
    Q_OBJECT

public:
    explicit SettingsPageScroll(QWidget* parent = nullptr);
    // Ends the column with a stretch.
    void finish();
};

// The desktop's dictation switch as the dictation page shows it: a badge (Enabled, Disabled,
// Unknown) and, unless it is on, a button that asks the settings pane opener for the dictation
// settings (which Linux desktops do not have: nothing opens).
class DictationStatusCard : public QWidget {
    Q_OBJECT

public:
    explicit DictationStatusCard(QWidget* parent = nullptr);
    void setStatus(std::optional<bool> enabled);
    QString badgeText() const;
    QColor badgeColor() const;
    QWidget* badge() const { return badge_; }
    QWidget* openButton() const { return button_; }

signals:
    void openSettingsClicked();

private:
    QWidget* badge_;
    QWidget* button_;
    std::optional<bool> status_;
};

// The text-input, voice-input and voice-dictation pages: a header card, the hotkey row, then the
// page's own cards. Controls are bound through InputSettingsBindings and refreshed in place (under
// signal blockers) when the settings change; the page is built once per visit of its tab.
class InputSettingsPage : public SettingsPageScroll {
    Q_OBJECT

public:
    enum class Kind { textInput, voiceInput, voiceDictation };

    // The context must carry the storage, the hotkey manager, the loop and the keyboard state.
    InputSettingsPage(Kind kind, const DashboardContext& context, std::optional<HotkeyTarget> highlightedHotkey,
                      QWidget* parent = nullptr);
    ~InputSettingsPage() override;

    Kind kind() const { return kind_; }
    InputSettingsBindings& bindings() { return bindings_; }
    HotkeyCardRow* hotkeyRow() const { return hotkeyRow_; }
    SettingCardNumberField* timeoutField() const { return timeout_; }
    SystemWakeWordsCard* triggerCard() const { return triggers_; }
    DictationStatusCard* dictationStatus() const { return status_; }
    SettingCardToggle* fnToggle() const { return fn_; }
    SegmentedControl* preferencePicker() const { return preference_; }
    SettingCardToggle* correctToggle() const { return correct_; }
    SettingCardToggle* formatToggle() const { return format_; }
    SettingCardToggle* polishToggle() const { return polish_; }

    // Reads every control's value from the settings again.
    void refresh();

private:
    HotkeyTarget target() const;
    void addHeader();
    void addHotkeyRow(std::optional<HotkeyTarget> highlightedHotkey);
    void addTimeoutField();
    void addTriggerCard();
    void addDictationRequirements();
    void addDictationSettings();

    Kind kind_;
    DashboardContext context_;
    InputSettingsBindings bindings_;
    HotkeyCardRow* hotkeyRow_ = nullptr;
    SettingCardNumberField* timeout_ = nullptr;
    SystemWakeWordsCard* triggers_ = nullptr;
    DictationStatusCard* status_ = nullptr;
    SettingCardToggle* fn_ = nullptr;
    SegmentedControl* preference_ = nullptr;
    SettingCardToggle* correct_ = nullptr;
    SettingCardToggle* format_ = nullptr;
    SettingCardToggle* polish_ = nullptr;
    Subscription changes_;
};

}  // namespace corvanta
