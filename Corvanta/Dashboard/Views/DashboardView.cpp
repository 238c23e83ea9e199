#include "Dashboard/Views/DashboardView.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <array>

#include "Dashboard/DashboardActions.h"
#include "Dashboard/Views/HelpModalView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Foundation/QtText.h"
#include "Kit/Backdrop.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/StarfieldBackground.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

ProfileSidebarButton::Content profileContent(const AppSettings& settings, bool isEnglish) {
    return {settings.userDisplayName, settings.userAvatarData, settings.userLoggedIn, isEnglish};
}

// A one-line text that shrinks down to `minimumScale` before it elides.
class FittedLabel : public QWidget {
public:
    FittedLabel(QString text, QFont font, double minimumScale, TextColor color, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), minimumScale_(minimumScale),
          color_(std::move(color)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font_);
        return QSize(metrics.horizontalAdvance(text_) + 1, metrics.height());
    }
    QSize minimumSizeHint() const override {
        return QSize(static_cast<int>(sizeHint().width() * minimumScale_), sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawFittedText(painter, QRectF(rect()), text_, font_, minimumScale_, resolved(color_));
    }

private:
    QString text_;
    QFont font_;
    double minimumScale_;
    TextColor color_;
};

// How far a sidebar tab item may shrink below its natural height.
constexpr int kItemGive = 10;

constexpr std::array<Edge, 1> kTrailingEdge = {Edge::trailing};
constexpr std::array<Edge, 1> kBottomEdge = {Edge::bottom};

}  // namespace

// ---- Sidebar ----------------------------------------------------------------------------------

DashboardSidebar::DashboardSidebar(DashboardModel& model, QWidget* parent) : QWidget(parent) {
    setFixedWidth(columnWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(topSpace);

    QVBoxLayout* group = nullptr;
    int groupNumber = 0;
    for (const SidebarEntry& entry : sidebarEntries()) {
        if (entry.group != groupNumber) {
            if (group != nullptr) {
                auto* divider = new SidebarDivider(this);
                divider->setFixedHeight(divider->sizeHint().height());
                dividers_.push_back(divider);
                column->addWidget(divider);
            }
            group = new QVBoxLayout;
            group->setSpacing(4);
            column->addLayout(group);
            groupNumber = entry.group;
        }
        auto* button = new SidebarButton(std::string(entry.symbol), qt(dashboardTabTitle(entry.tab)),
                                         model.selection() == entry.tab, this);
        // The column does not scroll: in a window too short for every item at its natural height
        // the items give up to kItemGive pixels each, while the top space, the dividers and the
        // profile item keep theirs.
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        button->setMinimumHeight(button->sizeHint().height() - kItemGive);
        const DashboardTab tab = entry.tab;
        connect(button, &QAbstractButton::clicked, this, [&model, tab] { model.select(tab); });
        group->addWidget(button);
        tabButtons_.push_back(button);
        tabs_.push_back(tab);
    }
    makeOneTabStop({tabButtons_.begin(), tabButtons_.end()});
    column->addStretch(1);

    profileButton_ = new ProfileSidebarButton(profileContent(model.settings(), model.isEnglish()), this);
    profileButton_->setFixedHeight(profileButton_->sizeHint().height());
    connect(profileButton_, &QAbstractButton::clicked, this, [&model] { model.select(DashboardTab::profile); });
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(14, 0, 14, 18);
    foot->addWidget(profileButton_);
    column->addLayout(foot);
}

SidebarButton* DashboardSidebar::buttonFor(DashboardTab tab) const {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i] == tab) return tabButtons_[i];
    }
    return nullptr;
}

void DashboardSidebar::showSelection(DashboardTab selection) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabButtons_[i]->setSelected(tabs_[i] == selection);
}

void DashboardSidebar::showProfile(const AppSettings& settings, bool isEnglish) {
    profileButton_->setContent(profileContent(settings, isEnglish));
}

QRegion DashboardSidebar::coveredRegion() const {
    return glassSidebarHidesBackdrop(currentPalette()) ? QRegion(rect()) : QRegion();
}

void DashboardSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DashboardThemePalette& palette = currentPalette();
    paintGlassSidebar(painter, QRectF(rect()), palette);
    paintEdgeBorder(painter, QRectF(rect()), 1, kTrailingEdge, palette);
}

// ---- Top bar ----------------------------------------------------------------------------------

RoundSymbolButton::RoundSymbolButton(QString symbolName, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)) {
    makeKeyboardButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RoundSymbolButton::sizeHint() const { return QSize(30, 30); }

void RoundSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DashboardThemePalette& palette = currentPalette();
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.borderSoft, 1));
    painter.setBrush(palette.cardTint);
    painter.drawEllipse(circle);
    paintSymbol(painter, circle, symbolName_.toStdString(), 14, QFont::DemiBold, palette.textPrimary);
}

ModelPreferenceControl::ModelPreferenceControl(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new SymbolGlyph("speedometer", 14, &DashboardThemePalette::accent, this));
    row->addWidget(new FittedLabel(qt(uitext::modelPreference()), withWeight(dashboardCaptionFont(), QFont::DemiBold),
                                   0.8, &DashboardThemePalette::textSecondary, this));
    picker_ = new SegmentedControl({qt(uitext::speed()), qt(uitext::quality())}, this);
    picker_->setFixedWidth(pickerWidth);
    picker_->setAccessibleName(qt(uitext::modelPreference()));
    row->addWidget(picker_);
    // Keeps its size; the other controls give way first when the bar is narrow.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void ModelPreferenceControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DashboardThemePalette& palette = currentPalette();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassSurface(painter, shape, 12, glassFieldLook(palette));
    painter.setPen(QPen(palette.borderSoft, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glassShape(shape, 12));
}

DashboardTopBar::DashboardTopBar(DashboardModel& model, DashboardActions* actions, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 14, 24, 12);
    row->setSpacing(12);
    row->addStretch(1);

    modelControl_ = new ModelPreferenceControl(this);
    connect(modelControl_->picker(), &SegmentedControl::selectionChanged, this, [this](int index) {
        model_.setModelPreference(index == 1 ? VisionModelPreference::quality : VisionModelPreference::speed);
    });
    row->addWidget(modelControl_);

    languageButton_ = new LanguageMenuButton(this);
    languageButton_->setToolTip(qt(uitext::switchLanguage()));
    languageButton_->setAccessibleName(qt(uitext::switchLanguage()));
    languageMenu_ = new QMenu(languageButton_);
    languageMenu_->setAttribute(Qt::WA_WindowPropagation);  // the popup takes the dashboard's palette
    QAction* system = languageMenu_->addAction(qt(uitext::systemLanguage() + " - " + systemLanguageDisplayName()));
    connect(system, &QAction::triggered, this, [this] { model_.useSystemLanguage(); });
    languageMenu_->addSeparator();
    for (AppLanguage language : kAllAppLanguages) {
        QAction* item = languageMenu_->addAction(qt(std::string(languageMenuName(language))));
        connect(item, &QAction::triggered, this, [this, language] { model_.setLanguageSelection(language); });
    }
    languageButton_->setMenu(languageMenu_);
    row->addWidget(languageButton_);

    demoButton_ = new RoundSymbolButton(QStringLiteral("questionmark.circle.fill"), this);
    demoButton_->setToolTip(qt(uitext::help()));
    updateButton_ = new RoundSymbolButton(QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), this);
    updateButton_->setToolTip(QStringLiteral("Check for Updates"));
    if (actions != nullptr) {
        connect(demoButton_, &QAbstractButton::clicked, this, [actions] { actions->openFeatureDemo(); });
        connect(updateButton_, &QAbstractButton::clicked, this, [actions] { actions->checkForUpdates(); });
    }
    row->addWidget(demoButton_);
    row->addWidget(updateButton_);
    showSettings();
}

void DashboardTopBar::showSettings() {
    modelControl_->picker()->setCurrentIndex(model_.modelPreference() == VisionModelPreference::quality ? 1 : 0);
    languageButton_->setLabel(qt(model_.currentLanguageLabel()));
}

QRegion DashboardTopBar::coveredRegion() const {
    return glassBarHidesBackdrop(currentPalette()) ? QRegion(rect()) : QRegion();
}

void DashboardTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DashboardThemePalette& palette = currentPalette();
    paintGlassBar(painter, QRectF(rect()), palette);
    paintEdgeBorder(painter, QRectF(rect()), 1, kBottomEdge, palette);
}

// ---- DashboardView ----------------------------------------------------------------------------

DashboardView::DashboardView(DashboardContext context, DashboardTab initialTab, DashboardPageTable pages,
                             QWidget* parent, PageTiming pageTiming)
    : QWidget(parent), context_(std::move(context)), pages_(std::move(pages)),
      model_(std::make_unique<DashboardModel>(context_.storage, context_.gateway, initialTab)),
      pageAwaitsFirstFrame_(pageTiming == PageTiming::afterFirstFrame) {
    setAutoFillBackground(true);
    // The window shows no title; assistive tools announce it by this name.
    nameWindow(*this, QStringLiteral("Corvanta"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(model_.get(), &DashboardModel::selectionChanged, this, [this] {
        sidebar_->showSelection(model_->selection());
        showPage();
    });
    connect(model_.get(), &DashboardModel::showingHelpChanged, this, &DashboardView::showHelp);
    connect(model_.get(), &DashboardModel::themeRevisionChanged, this, &DashboardView::restyle);
    connect(model_.get(), &DashboardModel::interfaceLanguageChanged, this, &DashboardView::rebuild);
    connect(model_.get(), &DashboardModel::settingsPublished, this, [this] {
        sidebar_->showProfile(model_->settings(), model_->isEnglish());
        topBar_->showSettings();
    });
    rebuild();
}

DashboardView::~DashboardView() {
    // The pages go before the model they may read.
    delete root_.data();
}

void DashboardView::applyWindowPalette() {
    applyTheme(*context_.storage);
    const QPalette colours = windowPalette(currentPalette());
    setPalette(colours);
    QToolTip::setPalette(colours);  // tooltips are drawn by one shared window
}

void DashboardView::rebuild() {
    applyWindowPalette();
    // A language chosen from the top bar builds everything again under the focus: the new language
    // button takes it back, so the next Tab goes on from there and a screen reader follows.
    const bool languageFocused = topBar_ != nullptr && window()->focusWidget() == topBar_->languageButton();
    const bool byKeyboard = languageFocused && keyboardGaveFocus(*topBar_->languageButton());
    // The old tree may hold the control whose edit caused the rebuild: it goes once that edit's
    // handler has returned.
    if (root_) {
        root_->hide();
        layout()->removeWidget(root_);
        root_->deleteLater();
    }
    panel_ = nullptr;
    page_ = nullptr;
    helpModal_ = nullptr;

    root_ = new QWidget(this);
    auto* layers = new QGridLayout(root_);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    starfield_ = new StarfieldBackground(root_);
    layers->addWidget(starfield_, 0, 0);

    auto* content = new QWidget(root_);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new DashboardSidebar(*model_, content);
    // The sidebar is drawn in every frame of the window: its first drawing is the first frame.
    if (pageAwaitsFirstFrame_) sidebar_->installEventFilter(this);
    row->addWidget(sidebar_);
    auto* mainColumn = new QWidget(content);
    auto* column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar_ = new DashboardTopBar(*model_, context_.actions, mainColumn);
    column->addWidget(topBar_);
    pageArea_ = new QWidget(mainColumn);
    pageArea_->installEventFilter(this);
    column->addWidget(pageArea_, 1);
    row->addWidget(mainColumn, 1);
    layers->addWidget(content, 0, 0);

    layout()->addWidget(root_);
    if (isMinimized()) starfield_->hide();
    root_->show();
    layout()->activate();
    if (!pageAwaitsFirstFrame_) showPage();
    showHelp();
    if (languageFocused) giveFocus(*topBar_->languageButton(), byKeyboard);
}

void DashboardView::restyle() {
    applyWindowPalette();
    // Every part keeps its widgets and state: they paint in the current look, and what took a colour
    // when it was built takes the new one now. A page that takes its colours only when built is
    // built again; the old one may hold the control whose edit changed the look, so it goes once
    // that edit's handler has returned.
    if (page_ && isBuiltForLook(*page_)) {
        // The page built again takes the focus the old one held, on its first control.
        QWidget* focused = window()->focusWidget();
        const bool pageHeldFocus = focused != nullptr && page_->isAncestorOf(focused);
        const bool byKeyboard = pageHeldFocus && keyboardGaveFocus(*focused);
        panel_->hide();
        panel_->deleteLater();
        panel_ = nullptr;
        page_ = nullptr;
        showPage();
        if (pageHeldFocus && page_) {
            if (QWidget* first = firstTabStopIn(*page_)) giveFocus(*first, byKeyboard);
        }
    }
    restyleInPlace(*root_);
}

void DashboardView::showPage() {
    pageAwaitsFirstFrame_ = false;
    delete panel_.data();
    panel_ = nullptr;
    page_ = nullptr;
    const auto builder = pages_.find(model_->selection());
    if (builder == pages_.end() || !builder->second) return;
    QWidget* page = builder->second(model_->selection(), context_, model_->highlightedHotkey());
    if (page == nullptr) return;
    page_ = page;
    panel_ = new GlassPanel(20, page, pageArea_);
    layoutPage();
    panel_->show();
    // The window opens with the focus on the page it shows (its first control, with the ring), not
    // on whichever control comes first in the window.
    if (!pageFocused_) {
        pageFocused_ = true;
        if (QWidget* first = firstTabStopIn(*page)) giveFocus(*first, true);
    }
}

void DashboardView::layoutPage() {
    if (!panel_) return;
    const QRect surface = pageArea_->rect().adjusted(pageInset, pageInset, -pageInset, -pageInset);
    panel_->setGeometry(surface.marginsAdded(panel_->contentsMargins()));
}

void DashboardView::showHelp() {
    if (model_->showingHelp() && !helpModal_) {
        helpModal_ = new HelpModalView(model_->isEnglish(), root_);
        connect(helpModal_, &HelpModalView::closeRequested, this, [this] { model_->setShowingHelp(false); });
        static_cast<QGridLayout*>(root_->layout())->addWidget(helpModal_, 0, 0);
        helpModal_->raise();
        helpModal_->show();
        root_->layout()->activate();
    } else if (!model_->showingHelp() && helpModal_) {
        // The close request comes from inside the modal.
        helpModal_->hide();
        helpModal_->deleteLater();
        helpModal_ = nullptr;
    }
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageArea_ && event->type() == QEvent::Resize) layoutPage();
    if (watched == sidebar_ && event->type() == QEvent::Paint && pageAwaitsFirstFrame_ && !firstFramePageQueued_) {
        // The page is built on the next turn of the loop, once this frame is on the screen.
        firstFramePageQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            if (pageAwaitsFirstFrame_) showPage();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_ || event->spontaneous()) return;
    appeared_ = true;
    model_->handleAppear();
}

void DashboardView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The background's drift pauses while the window is minimised.
    if (event->type() == QEvent::WindowStateChange && starfield_ != nullptr) starfield_->setVisible(!isMinimized());
}

// A press that no control took lands here: dragged, the window moves with the pointer.
void DashboardView::mousePressEvent(QMouseEvent* event) {
    if (isWindow() && drag_.press(*event, *this)) return event->accept();
    QWidget::mousePressEvent(event);
}

void DashboardView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.move(*event, *this)) return event->accept();
    QWidget::mouseMoveEvent(event);
}

void DashboardView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.release(*event)) return event->accept();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace corvanta
