#include "Dashboard/Views/DashboardView.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QToolTip>
#include <QWindow>

#include <array>

#include "Account/ProfilePageModel.h"
#include "Account/Views/ProfileSettingsView.h"
#include "Dashboard/Backdrop.h"
#include "Dashboard/DashboardActions.h"
#include "Dashboard/DashboardTheme.h"
#include "Dashboard/Views/GlassSurfaces.h"
#include "Dashboard/Views/HelpModalView.h"
#include "Dashboard/Views/InputSettingsPages.h"
#include "Dashboard/Views/ProviderSettingsPage.h"
#include "Dashboard/Views/HotkeyPages.h"
#include "Dashboard/Views/KitControls.h"
#include "Dashboard/Views/NotchShadowPages.h"
#include "Dashboard/Views/SettingsPage.h"
#include "Dashboard/Views/KitPainting.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Dashboard/Views/StarfieldBackground.h"
#include "History/Views/HistoryView.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "TextSelection/ToolManagerModel.h"
#include "TextSelection/Views/TextSelectionSettingsView.h"

namespace corvanta {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

ProfileSidebarButton::Content profileContent(const AppSettings& settings, bool isEnglish) {
    return {settings.userDisplayName, settings.userAvatarData, settings.userLoggedIn, isEnglish};
}

// A one-line text that shrinks down to `minimumScale` before it elides.
class FittedLabel : public QWidget {
public:
    FittedLabel(QString text, QFont font, double minimumScale, QColor color, QWidget* parent)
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
        drawFittedText(painter, QRectF(rect()), text_, font_, minimumScale_, color_);
    }

private:
    QString text_;
    QFont font_;
    double minimumScale_;
    QColor color_;
};

// How far a sidebar tab item may shrink below its natural height.
constexpr int kItemGive = 10;

constexpr std::array<Edge, 1> kTrailingEdge = {Edge::trailing};
constexpr std::array<Edge, 1> kBottomEdge = {Edge::bottom};

}  // namespace

// ---- Pages ------------------------------------------------------------------------------------

QWidget* placeholderPage(DashboardTab tab, const DashboardContext& context) {
    const bool english = context.storage == nullptr || isEnglishInterface(context.storage->settings());
    const DashboardThemePalette& palette = currentPalette();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(colouredLabel(qt(dashboardTabTitle(tab)), dashboardTitleFont(), palette.textPrimary, page));
    column->addWidget(colouredLabel(english ? QStringLiteral("This page is not available yet.")
                                            : QStringLiteral("此页面暂未开放。"),
                                    dashboardBodyFont(), palette.textSecondary, page));
    column->addStretch(1);
    return page;
}

DashboardPageTable defaultDashboardPages() {
    DashboardPageTable pages;
    for (DashboardTab tab : kAllDashboardTabs) {
        if (tab == DashboardTab::desktopPet) continue;
        pages[tab] = [](DashboardTab shown, const DashboardContext& context, std::optional<HotkeyTarget>) {
            return placeholderPage(shown, context);
        };
    }
    // The profile page keeps its state for the dashboard's life (tab changes and rebuilds build a
    // new widget over the same model).
    pages[DashboardTab::profile] = [model = std::shared_ptr<ProfilePageModel>()](
                                       DashboardTab shown, const DashboardContext& context,
                                       std::optional<HotkeyTarget>) mutable -> QWidget* {
        if (context.loop == nullptr || context.storage == nullptr) return placeholderPage(shown, context);
        if (!model) model = ProfilePageModel::create({*context.loop, context.storage, context.account});
        return new ProfileSettingsView(model, context);
    };
    pages[DashboardTab::history] = [](DashboardTab shown, const DashboardContext& context,
                                      std::optional<HotkeyTarget>) -> QWidget* {
        if (!context.history || !context.historyConversations) return placeholderPage(shown, context);
        return new HistoryView(context);
    };
    // The input and voice pages need the hotkey listener, the loop and the keyboard; the provider
    // page the gateway and the loop. Without them (a shell under test) the placeholder stays.
    const auto inputPage = [](InputSettingsPage::Kind kind) {
        return [kind](DashboardTab shown, const DashboardContext& context,
                      std::optional<HotkeyTarget> highlighted) -> QWidget* {
            if (context.hotkeys == nullptr || context.loop == nullptr || !context.keyboardState) {
                return placeholderPage(shown, context);
            }
            return new InputSettingsPage(kind, context, highlighted);
        };
    };
    pages[DashboardTab::textInput] = inputPage(InputSettingsPage::Kind::textInput);
    pages[DashboardTab::voiceInput] = inputPage(InputSettingsPage::Kind::voiceInput);
    pages[DashboardTab::voiceDictation] = inputPage(InputSettingsPage::Kind::voiceDictation);
    pages[DashboardTab::providers] = [](DashboardTab shown, const DashboardContext& context,
                                        std::optional<HotkeyTarget>) -> QWidget* {
        if (context.gateway == nullptr || context.loop == nullptr) return placeholderPage(shown, context);
        return new ProviderSettingsPage(context);
    };
    // The settings pages need the main loop (and the hotkey pages the listener and the keyboard);
    // a context without them shows the placeholder.
    const auto settingsPage = [](auto make) {
        return [make](DashboardTab shown, const DashboardContext& context,
                      std::optional<HotkeyTarget> highlighted) -> QWidget* {
            if (context.loop == nullptr || context.storage == nullptr) return placeholderPage(shown, context);
            return make(context, highlighted);
        };
    };
    const auto hotkeyPage = [](auto make) {
        return [make](DashboardTab shown, const DashboardContext& context,
                      std::optional<HotkeyTarget> highlighted) -> QWidget* {
            if (context.loop == nullptr || context.storage == nullptr || context.hotkeys == nullptr ||
                !context.keyboardState) {
                return placeholderPage(shown, context);
            }
            return make(context, highlighted);
        };
    };
    pages[DashboardTab::settings] = settingsPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget>) { return new SettingsPageView(context); });
    pages[DashboardTab::hotkeys] = hotkeyPage([](const DashboardContext& context, std::optional<HotkeyTarget> target) {
        return new HotkeysPageView(context, target);
    });
    pages[DashboardTab::immersive] = hotkeyPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget> target) {
            return new ImmersivePageView(context, target);
        });
    pages[DashboardTab::notchIsland] = settingsPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget>) { return new NotchIslandPageView(context); });
    pages[DashboardTab::textSelection] = hotkeyPage([](const DashboardContext& context,
                                                       std::optional<HotkeyTarget> target) {
        return new TextSelectionSettingsView(context, target, static_cast<int>(TextSelectionToolManagerModel::kMaxTools));
    });
    pages[DashboardTab::shadow] = settingsPage(
        [](const DashboardContext& context, std::optional<HotkeyTarget>) { return new ShadowPageView(context); });
    return pages;
}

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

void DashboardSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DashboardThemePalette& palette = currentPalette();
    paintGlassSidebar(painter, QRectF(rect()), palette);
    paintEdgeBorder(painter, QRectF(rect()), 1, kTrailingEdge, palette);
}

// ---- Top bar ----------------------------------------------------------------------------------

RoundSymbolButton::RoundSymbolButton(QString symbolName, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)) {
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

LanguageMenuButton::LanguageMenuButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LanguageMenuButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    updateGeometry();
    update();
}

QSize LanguageMenuButton::sizeHint() const {
    const QFontMetrics metrics(withWeight(dashboardCaptionFont(), QFont::DemiBold));
    const int width = 10 + metrics.horizontalAdvance(label_) + 6 + 10 + 10;
    return QSize(std::max(110, width), std::max(metrics.height(), 13) + 12);
}

QSize LanguageMenuButton::minimumSizeHint() const { return QSize(110, sizeHint().height()); }

void LanguageMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DashboardThemePalette& palette = currentPalette();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassSurface(painter, shape, 12, glassFieldLook(palette));
    const QRectF inner = QRectF(rect()).adjusted(10, 6, -10, -6);
    const QRectF chevron(inner.right() - 10, inner.top(), 10, inner.height());
    drawFittedText(painter, QRectF(inner.left(), inner.top(), chevron.left() - 6 - inner.left(), inner.height()), label_,
                   withWeight(dashboardCaptionFont(), QFont::DemiBold), 0.85, palette.textPrimary);
    paintSymbol(painter, chevron, "chevron.down", 10, QFont::DemiBold, palette.textMuted);
}

ModelPreferenceControl::ModelPreferenceControl(QWidget* parent) : QWidget(parent) {
    const DashboardThemePalette& palette = currentPalette();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new SymbolGlyph("speedometer", 14, palette.accent, this));
    row->addWidget(new FittedLabel(qt(uitext::modelPreference()), withWeight(dashboardCaptionFont(), QFont::DemiBold),
                                   0.8, palette.textSecondary, this));
    picker_ = new SegmentedControl({qt(uitext::speed()), qt(uitext::quality())}, this);
    picker_->setFixedWidth(pickerWidth);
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

void DashboardTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DashboardThemePalette& palette = currentPalette();
    paintGlassBar(painter, QRectF(rect()), palette);
    paintEdgeBorder(painter, QRectF(rect()), 1, kBottomEdge, palette);
}

// ---- DashboardView ----------------------------------------------------------------------------

DashboardView::DashboardView(DashboardContext context, DashboardTab initialTab, DashboardPageTable pages,
                             QWidget* parent)
    : QWidget(parent), context_(std::move(context)), pages_(std::move(pages)),
      model_(std::make_unique<DashboardModel>(context_.storage, context_.gateway, initialTab)) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(model_.get(), &DashboardModel::selectionChanged, this, [this] {
        sidebar_->showSelection(model_->selection());
        showPage();
    });
    connect(model_.get(), &DashboardModel::showingHelpChanged, this, &DashboardView::showHelp);
    connect(model_.get(), &DashboardModel::themeRevisionChanged, this, &DashboardView::rebuild);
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

void DashboardView::rebuild() {
    applyTheme(*context_.storage);
    const QPalette colours = windowPalette(currentPalette());
    setPalette(colours);
    QToolTip::setPalette(colours);  // tooltips are drawn by one shared window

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
    showPage();
    showHelp();
}

void DashboardView::showPage() {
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

void DashboardView::mousePressEvent(QMouseEvent* event) {
    // A press that no control took lands here: the window moves with the pointer.
    if (event->button() == Qt::LeftButton && isWindow() && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace corvanta
