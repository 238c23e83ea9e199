#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

#include "Dashboard/DashboardContext.h"
#include "Input/HotkeyTarget.h"
#include "Settings/HotkeyPagesModel.h"

class QAbstractButton;

namespace corvanta {

class DashboardSwitch;
class DimmableSection;
class HotkeyCardRow;
class PageScroll;
class SettingCardSlider;
class SettingCardToggle;
class ShrinkingLabel;

// The hotkeys page: title, the master switch in its capsule with the status word, Restore
// Defaults, and the GENERAL, CAPTURE and AUTOMATION groups of hotkey rows. Updates in place.
class HotkeysPageView : public QWidget {
    Q_OBJECT

public:
    HotkeysPageView(const DashboardContext& context, std::optional<HotkeyTarget> highlighted,
                    QWidget* parent = nullptr);
    ~HotkeysPageView() override;

    HotkeysPageModel& model() { return *model_; }
    DashboardSwitch* masterSwitch() const { return masterSwitch_; }
    ShrinkingLabel* statusWord() const { return statusWord_; }
    QAbstractButton* restoreButton() const { return restoreButton_; }
    HotkeyCardRow* row(HotkeyTarget target) const;
    const std::vector<DimmableSection*>& groups() const { return groups_; }

private:
    void refresh();

    std::unique_ptr<HotkeysPageModel> model_;
    DashboardSwitch* masterSwitch_ = nullptr;
    ShrinkingLabel* statusWord_ = nullptr;
    QAbstractButton* restoreButton_ = nullptr;
    std::map<HotkeyTarget, HotkeyCardRow*> rows_;
    std::vector<DimmableSection*> groups_;
};

// The mini window page: header, the show/hide switch, the background opacity, the panel's hotkey
// and the screenshot auto-send.
class ImmersivePageView : public QWidget {
    Q_OBJECT

public:
    ImmersivePageView(const DashboardContext& context, std::optional<HotkeyTarget> highlighted,
                      QWidget* parent = nullptr);
    ~ImmersivePageView() override;

    ImmersivePageModel& model() { return *model_; }
    SettingCardToggle* windowSwitch() const { return windowSwitch_; }
    SettingCardSlider* opacitySlider() const { return opacity_; }
    HotkeyCardRow* hotkeyRow() const { return hotkeyRow_; }
    DimmableSection* hotkeySection() const { return hotkeySection_; }
    SettingCardToggle* autoSendSwitch() const { return autoSend_; }

private:
    void refresh();

    std::unique_ptr<ImmersivePageModel> model_;
    SettingCardToggle* windowSwitch_ = nullptr;
    SettingCardSlider* opacity_ = nullptr;
    HotkeyCardRow* hotkeyRow_ = nullptr;
    DimmableSection* hotkeySection_ = nullptr;
    SettingCardToggle* autoSend_ = nullptr;
};

}  // namespace corvanta
