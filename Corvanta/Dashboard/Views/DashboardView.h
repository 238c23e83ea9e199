#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "Kit/Views/BackgroundDrag.h"
#include "Dashboard/DashboardContext.h"
#include "Dashboard/DashboardModel.h"
#include "Dashboard/Views/DashboardPages.h"
#include "Dashboard/Views/HelpModalView.h"
#include "Input/HotkeyTarget.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/LanguageMenuButton.h"

class QMenu;

namespace corvanta {

class ProfileSidebarButton;
class SegmentedControl;
class SidebarButton;
class SidebarDivider;
class StarfieldBackground;
struct AppSettings;

// The left column: the tab items in five groups with dividers, the profile item at the foot, on
// the sidebar glass with a trailing borderSoft line.
class DashboardSidebar : public QWidget, public BackdropCover {
    Q_OBJECT

public:
    static constexpr int columnWidth = 232;
    static constexpr int topSpace = 48;

    DashboardSidebar(DashboardModel& model, QWidget* parent = nullptr);

    // The tab items from top to bottom, and the dividers between their groups.
    const std::vector<SidebarButton*>& tabButtons() const { return tabButtons_; }
    const std::vector<SidebarDivider*>& dividers() const { return dividers_; }
    ProfileSidebarButton* profileButton() const { return profileButton_; }
    SidebarButton* buttonFor(DashboardTab tab) const;

    // In-place updates: the selection marks and the profile item.
    void showSelection(DashboardTab selection);
    void showProfile(const AppSettings& settings, bool isEnglish);
    QRegion coveredRegion() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SidebarButton*> tabButtons_;
    std::vector<DashboardTab> tabs_;
    std::vector<SidebarDivider*> dividers_;
    ProfileSidebarButton* profileButton_ = nullptr;
};

// A round button of the top bar: a 14 px symbol on a cardTint disc ringed in borderSoft.
class RoundSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    RoundSymbolButton(QString symbolName, QWidget* parent = nullptr);
    QString symbolName() const { return symbolName_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
};

// The "speedometer" symbol, the "Model Preference" caption and the Speed/Quality picker on a glass
// field.
class ModelPreferenceControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int pickerWidth = 220;
    explicit ModelPreferenceControl(QWidget* parent = nullptr);
    SegmentedControl* picker() const { return picker_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SegmentedControl* picker_;
};

// The bar above the page: the model preference, the language menu, the help (feature tour) and
// update buttons at its right end, on the bar glass with a bottom borderSoft line.
class DashboardTopBar : public QWidget, public BackdropCover {
    Q_OBJECT

public:
    DashboardTopBar(DashboardModel& model, DashboardActions* actions, QWidget* parent = nullptr);

    ModelPreferenceControl* modelPreferenceControl() const { return modelControl_; }
    LanguageMenuButton* languageButton() const { return languageButton_; }
    QMenu* languageMenu() const { return languageMenu_; }
    RoundSymbolButton* demoButton() const { return demoButton_; }
    RoundSymbolButton* updateButton() const { return updateButton_; }

    // In-place update of the picker and the menu label from the settings.
    void showSettings();
    QRegion coveredRegion() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardModel& model_;
    ModelPreferenceControl* modelControl_;
    LanguageMenuButton* languageButton_;
    QMenu* languageMenu_;
    RoundSymbolButton* demoButton_;
    RoundSymbolButton* updateButton_;
};

// The dashboard: the drifting background, the sidebar and a main column of the top bar over the
// selected tab's page in a glass panel; the help modal over everything while its flag is set.
//
// A change of the interface language builds the whole content tree again (hover states and the
// background's drift start afresh). A change of the look keeps every part and its state (what the
// user types, scroll positions, the help modal) and shows it in the new look's colours. Other
// settings publishes update the bound controls in place. A tab change deletes the old page and
// builds the new one.
class DashboardView : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageInset = 16;

    // When the page is built: with the window, or once the window's first frame is drawn (the shell
    // of background, sidebar and top bar shows first, as at application start).
    enum class PageTiming { withWindow, afterFirstFrame };

    DashboardView(DashboardContext context, DashboardTab initialTab, DashboardPageTable pages = defaultDashboardPages(),
                  QWidget* parent = nullptr, PageTiming pageTiming = PageTiming::withWindow);
    ~DashboardView() override;

    DashboardModel& model() { return *model_; }
    const DashboardContext& context() const { return context_; }

    QWidget* contentRoot() const { return root_; }
    StarfieldBackground* starfield() const { return starfield_; }
    DashboardSidebar* sidebar() const { return sidebar_; }
    DashboardTopBar* topBar() const { return topBar_; }
    QWidget* pageArea() const { return pageArea_; }
    // The glass panel and the page in it; null while the tab has no page.
    GlassPanel* pagePanel() const { return panel_; }
    QWidget* page() const { return page_; }
    // True until the page of a window built with PageTiming::afterFirstFrame is built.
    bool pageAwaitsFirstFrame() const { return pageAwaitsFirstFrame_; }
    HelpModalView* helpModal() const { return helpModal_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowPalette();
    void rebuild();
    void restyle();
    void showPage();
    void showHelp();
    void layoutPage();

    DashboardContext context_;
    DashboardPageTable pages_;
    std::unique_ptr<DashboardModel> model_;
    bool appeared_ = false;
    // Whether the first page shown took the focus (once, as the window opens).
    bool pageFocused_ = false;
    bool pageAwaitsFirstFrame_ = false;
    bool firstFramePageQueued_ = false;
    BackgroundDrag drag_;
    QPointer<QWidget> root_;
    StarfieldBackground* starfield_ = nullptr;
    DashboardSidebar* sidebar_ = nullptr;
    DashboardTopBar* topBar_ = nullptr;
    QWidget* pageArea_ = nullptr;
    QPointer<GlassPanel> panel_;
    QPointer<QWidget> page_;
    QPointer<HelpModalView> helpModal_;
};

}  // namespace corvanta
