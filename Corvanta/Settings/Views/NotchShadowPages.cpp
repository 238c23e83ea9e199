#include "Settings/Views/NotchShadowPages.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QWindow>

#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/BadgeTitleRow.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Platform/SettingsPaneOpener.h"
#include "Settings/PageTexts.h"
#include "Storage/AppSettings.h"

namespace corvanta {

namespace {


QColor rgb(const std::array<double, 3>& c) { return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1.0f); }

SettingCardToggle* flagCard(const FlagCardSpec& spec, bool on, int titleSize, QWidget* parent) {
    CardTexts texts;
    texts.title = qt(spec.title);
    texts.subtitle = qt(spec.subtitle);
    texts.titleFont = avenirNextFont(titleSize, QFont::DemiBold);
    texts.subtitleFont = avenirNextFont(titleSize == 14 ? 11 : 12, QFont::Normal);
    auto* card = new SettingCardToggle(on, texts, spec.icon, rgb(spec.color), parent);
    card->setObjectName(qt(spec.id));
    return card;
}




// A one-line row on the field glass (radius 12): the text, flexible space, a trailing symbol.
class FieldRow : public QWidget {
public:
    FieldRow(ShrinkingLabel* label, std::string symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 36, 10);
        label->setParent(this);
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlassSurface(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 12, glassFieldLook(currentPalette()));
        paintSymbol(painter, QRectF(width() - 34, 0, 22, height()), symbol_, 13, QFont::DemiBold,
                    currentPalette().textMuted);
    }

private:
    std::string symbol_;
};

}  // namespace


// ---- Notch island page ------------------------------------------------------------------------

NotchIslandPageView::NotchIslandPageView(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), model_(NotchIslandPageModel::create(context.storage, *context.loop, context.notesAccess)) {
    PageScroll* scroll = PageScroll::filling(*this, 24, QMargins(24, 24, 24, 24));
    QVBoxLayout* column = scroll->columnLayout();
    QWidget* host = scroll->column();
    const AppSettings& s = model_->settings();

    FlagCardSpec masterSpec{"notchIsland", uitext::notchIsland(), uitext::topNotchOverlay(), "capsule.fill",
                            {0.45, 0.9, 0.95}, &AppSettings::notchIslandEnabled};
    master_ = flagCard(masterSpec, s.notchIslandEnabled, 16, host);
    connect(master_, &SettingCardToggle::toggled, this,
            [this](bool on) { model_->setFlag(&AppSettings::notchIslandEnabled, on); });
    column->addWidget(master_);

    const auto addSection = [&](QVBoxLayout** inner) {
        auto* section = new DimmableSection(host);
        *inner = new QVBoxLayout(section);
        (*inner)->setContentsMargins(0, 0, 0, 0);
        (*inner)->setSpacing(12);
        sections_.push_back(section);
        column->addWidget(section);
        return section;
    };

    // Modules.
    QVBoxLayout* modules = nullptr;
    DimmableSection* modulesSection = addSection(&modules);
    modules->addWidget(sectionCaption(qt(inlineText("MODULES", "模块")), modulesSection));
    auto* gridHost = new QWidget(modulesSection);
    moduleGrid_ = new AdaptiveGridLayout(220, 12, gridHost);
    // The cards' shadows spread over the gaps, so their surfaces and titles get the cells' width.
    moduleGrid_->setCellsHoldContents(true);
    for (const FlagCardSpec& spec : NotchIslandPageModel::moduleCards()) {
        SettingCardToggle* card = flagCard(spec, s.*spec.flag, 14, gridHost);
        moduleGrid_->addWidget(card);
        connect(card, &SettingCardToggle::toggled, this, [this, flag = spec.flag](bool on) { model_->setFlag(flag, on); });
        modules_.push_back(card);
    }
    modules->addWidget(gridHost);

    // Notes sync and the access check.
    QVBoxLayout* notes = nullptr;
    DimmableSection* notesSection = addSection(&notes);
    notes->addWidget(sectionCaption(qt(uitext::notesSync()), notesSection));
    FlagCardSpec syncSpec{"autoSync", uitext::autoSyncAppleNotes(), uitext::syncEveryChangeToAppleNotes(),
                          "arrow.triangle.2.circlepath", {0.6, 0.9, 0.75}, &AppSettings::notchNotesAutoSyncEnabled};
    autoSync_ = flagCard(syncSpec, s.notchNotesAutoSyncEnabled, 16, notesSection);
    connect(autoSync_, &SettingCardToggle::toggled, this,
            [this](bool on) { model_->setFlag(&AppSettings::notchNotesAutoSyncEnabled, on); });
    notes->addWidget(autoSync_);
    QVBoxLayout* accessColumn = nullptr;
    GlassCardBackground* accessCard = glassCardColumn(notesSection, &accessColumn, QMargins(16, 16, 16, 16));
    auto* accessRow = new QHBoxLayout;
    accessRow->setSpacing(16);
    accessRow->addWidget(new BadgeTitleRow("lock.shield", &DashboardThemePalette::accent, qt(uitext::appleNotesAccess()),
                                           qt(uitext::grantAccessForNotesSync()), 36, accessCard),
                         1);
    badge_ = new ShrinkingLabel({}, avenirNextFont(12, QFont::Bold), 1.0, accessCard);
    badge_->setContentsMargins(10, 4, 10, 4);
    badge_->setAutoFillBackground(true);
    followLook(*badge_, [this] { applyBadgeBackground(); });
    accessRow->addWidget(badge_);
    accessColumn->addLayout(accessRow);
    auto* requestRow = new QWidget(accessCard);
    auto* requestLayout = new QHBoxLayout(requestRow);
    requestLayout->setContentsMargins(0, 0, 0, 0);
    requestLayout->setSpacing(8);
    spinner_ = new Spinner(14, requestRow);
    requestLayout->addWidget(spinner_);
    requestAccess_ = iconPillLabel(QStringLiteral("lock.shield"), qt(uitext::requestAccess()), 8, requestRow);
    connect(requestAccess_, &QAbstractButton::clicked, this, [this] { model_->requestNotesAccess(); });
    requestLayout->addWidget(requestAccess_);
    auto* openSettings = iconPillLabel(QStringLiteral("gearshape"), qt(uitext::openSystemSettings()), 8, accessCard);
    connect(openSettings, &QAbstractButton::clicked, this, [opener = context.paneOpener] {
        if (opener) opener->openAutomationSettings();
    });
    accessColumn->addWidget(wrappingRow({requestRow, openSettings}, 200, accessCard));
    message_ = noteLabel({}, &DashboardThemePalette::textMuted, accessCard);
    message_->setContentsMargins(4, 0, 4, 0);
    accessColumn->addWidget(message_);
    notes->addWidget(accessCard);
    connect(model_.get(), &NotchIslandPageModel::bringToFront, this, [this] {
        window()->raise();
        window()->activateWindow();
    });

    // Appearance.
    QVBoxLayout* appearance = nullptr;
    DimmableSection* appearanceSection = addSection(&appearance);
    QVBoxLayout* appearanceColumn = nullptr;
    GlassCardBackground* appearanceCard = glassCardColumn(appearanceSection, &appearanceColumn);
    appearanceColumn->addWidget(new BadgeTitleRow("circle.lefthalf.filled", QColor::fromRgbF(0.45f, 0.9f, 0.95f),
                                                  qt(uitext::appearance()), qt(uitext::syncedWithDashboardTheme()), 36,
                                                  appearanceCard));
    themeName_ = new ShrinkingLabel({}, avenirNextFont(14, QFont::DemiBold), 0.85);
    appearanceColumn->addWidget(new FieldRow(themeName_, "link", appearanceCard));
    appearance->addWidget(appearanceCard);

    // Opacity.
    QVBoxLayout* opacityColumn = nullptr;
    DimmableSection* opacitySection = addSection(&opacityColumn);
    CardTexts opacityTexts;
    opacityTexts.title = qt(inlineText("Opacity", "透明度"));
    opacityTexts.subtitle = qt(inlineText("Adjust overlay transparency", "调整灵动岛透明度"));
    opacity_ = new SettingCardSlider(opacityTexts, "slider.horizontal.3", QColor::fromRgbF(0.45f, 0.9f, 0.95f),
                                     model_->opacity(), NotchIslandPageModel::minimumOpacity,
                                     NotchIslandPageModel::maximumOpacity,
                                     [](double value) { return qt(percentString(value)); }, opacitySection);
    connect(opacity_, &SettingCardSlider::valueEdited, this, [this](double value) { model_->setOpacity(value); });
    opacityColumn->addWidget(opacity_);

    // Background.
    QVBoxLayout* background = nullptr;
    DimmableSection* backgroundSection = addSection(&background);
    background->addWidget(sectionCaption(qt(uitext::background()), backgroundSection));
    auto* backgroundButtons = new QHBoxLayout;
    backgroundButtons->setSpacing(12);
    auto* replace = iconPillLabel(QStringLiteral("photo.on.rectangle"), qt(uitext::replaceBackground()), 8,
                                  backgroundSection);
    connect(replace, &QAbstractButton::clicked, this, &NotchIslandPageView::pickBackground);
    backgroundButtons->addWidget(replace);
    restoreBackground_ = iconPillLabel(QStringLiteral("arrow.counterclockwise"), qt(uitext::restoreDefault()), 8,
                                       backgroundSection);
    connect(restoreBackground_, &QAbstractButton::clicked, this, [this] { model_->restoreDefaultBackground(); });
    backgroundButtons->addWidget(restoreBackground_);
    backgroundButtons->addStretch(1);
    background->addLayout(backgroundButtons);
    backgroundState_ = new ShrinkingLabel({}, dashboardCaptionFont(), 0.85, backgroundSection);
    backgroundState_->setColor(&DashboardThemePalette::textSecondary);
    backgroundState_->setContentsMargins(4, 0, 4, 0);
    background->addWidget(backgroundState_);
    column->addStretch(1);

    connect(model_.get(), &NotchIslandPageModel::changed, this, &NotchIslandPageView::refresh);
    refresh();
}

NotchIslandPageView::~NotchIslandPageView() { delete picker_.data(); }

void NotchIslandPageView::pickBackground() {
    if (picker_) return;
    std::weak_ptr<NotchIslandPageModel> weak = model_;
    picker_ = openPicker(window(), false, [weak](const std::filesystem::path& file) {
        if (auto model = weak.lock()) model->importBackground(file);
    });
}

void NotchIslandPageView::applyBadgeBackground() {
    QPalette background = badge_->palette();
    background.setColor(QPalette::Window, withOpacity(currentPalette().*badgeColor_, 0.2));
    badge_->setPalette(background);
}

void NotchIslandPageView::refresh() {
    const AppSettings& s = model_->settings();
    master_->setOn(s.notchIslandEnabled);
    const auto specs = NotchIslandPageModel::moduleCards();
    for (std::size_t i = 0; i < specs.size(); ++i) modules_[i]->setOn(s.*specs[i].flag);
    autoSync_->setOn(s.notchNotesAutoSyncEnabled);
    opacity_->setValue(s.notchIslandOpacity);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        sections_[i]->setActive(i == 1 ? model_->notesSectionEnabled() : model_->islandEnabled());
    }

    using Status = NotchIslandPageModel::NotesPermissionStatus;
    QString badgeText;
    PaletteColor badgeColor = &DashboardThemePalette::textMuted;
    PaletteColor messageColor = &DashboardThemePalette::textMuted;
    switch (model_->notesPermissionStatus()) {
        case Status::unknown:
            badgeText = qt(uitext::notChecked());
            badgeColor = &DashboardThemePalette::textMuted;
            break;
        case Status::granted:
            badgeText = qt(uitext::granted());
            badgeColor = &DashboardThemePalette::success;
            messageColor = &DashboardThemePalette::textSecondary;
            break;
        case Status::denied:
            badgeText = qt(uitext::notGranted());
            badgeColor = &DashboardThemePalette::danger;
            messageColor = &DashboardThemePalette::danger;
            break;
        case Status::error:
            badgeText = qt(uitext::error());
            badgeColor = &DashboardThemePalette::danger;
            messageColor = &DashboardThemePalette::danger;
            break;
    }
    badge_->setText(badgeText);
    badge_->setColor(badgeColor);
    badgeColor_ = badgeColor;
    applyBadgeBackground();
    const auto& message = model_->notesPermissionMessage();
    message_->setText(message ? qt(*message) : QString());
    message_->setColor(messageColor);
    message_->setVisible(message && !message->empty());
    requestAccess_->setEnabled(!model_->isRequestingNotesPermission());
    spinner_->setVisible(model_->isRequestingNotesPermission());
    themeName_->setText(themeDisplayName(model_->themeStyle()));

    const bool custom = model_->hasBackgroundImage();
    restoreBackground_->setEnabled(custom);
    backgroundState_->setText(qt(custom ? uitext::customBackgroundEnabled() : uitext::defaultBackground()));
}

// ---- Vodiro page ------------------------------------------------------------------------------

ShadowPageView::ShadowPageView(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), model_(ShadowPageModel::create(context.storage, *context.loop)) {
    PageScroll* scroll = PageScroll::filling(*this, 24, QMargins(24, 24, 24, 64));
    QVBoxLayout* column = scroll->columnLayout();
    QWidget* host = scroll->column();

    QVBoxLayout* headerColumn = nullptr;
    GlassCardBackground* header = glassCardColumn(host, &headerColumn, QMargins(16, 16, 16, 16), 20);
    headerColumn->addWidget(new BadgeTitleRow("person.2.wave.2.fill", &DashboardThemePalette::accent, qt(ShadowPageModel::pageTitle()),
                                              qt(uitext::workspaceAgentForDocuments()), 44, header));
    headerColumn->addWidget(noteLabel(qt(uitext::shadowOnlyOperates()), &DashboardThemePalette::textMuted, header));
    column->addWidget(header);

    QVBoxLayout* workspaceSection = nullptr;
    QWidget* workspace = plainColumn(host, &workspaceSection);
    workspaceSection->addWidget(sectionCaption(qt(inlineText("WORKSPACE", "工作区")), workspace));
    QVBoxLayout* cardColumn = nullptr;
    GlassCardBackground* card = glassCardColumn(workspace, &cardColumn);
    cardColumn->addWidget(new BadgeTitleRow("folder", &DashboardThemePalette::accent, qt(uitext::shadowWorkspace()),
                                            qt(uitext::allowShadowToReadWrite()), 36, card));
    workspace_ = new WrappedLabel({}, dashboardCaptionFont(), 2, card);
    workspace_->setColor(&DashboardThemePalette::textSecondary);
    cardColumn->addWidget(workspace_);
    cardColumn->addWidget(noteLabel(qt(uitext::usedByShadowMode()), &DashboardThemePalette::textMuted, card));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    choose_ = iconPillLabel(QStringLiteral("folder.badge.plus"), qt(inlineText("Choose Folder", "选择文件夹")), 8, card);
    reset_ = iconPillLabel(QStringLiteral("arrow.counterclockwise"), qt(inlineText("Reset", "重置")), 8, card);
    buttons->addWidget(choose_);
    buttons->addWidget(reset_);
    buttons->addStretch(1);
    cardColumn->addLayout(buttons);
    workspaceSection->addWidget(card);
    column->addWidget(workspace);
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_->resetWorkspace(); });
    connect(choose_, &QAbstractButton::clicked, this, [this] {
        if (picker_) return;
        std::weak_ptr<ShadowPageModel> weak = model_;
        picker_ = openPicker(window(), true, [weak](const std::filesystem::path& folder) {
            if (auto model = weak.lock()) model->chooseWorkspace(folder);
        });
    });

    QVBoxLayout* featureSection = nullptr;
    QWidget* features = plainColumn(host, &featureSection);
    featureSection->addWidget(sectionCaption(qt(uitext::shadowFeatures()), features));
    auto* hint = noteLabel(qt(uitext::chooseWhatShadowCanAccess()), &DashboardThemePalette::textMuted, features);
    hint->setContentsMargins(4, 0, 4, 0);
    featureSection->addWidget(hint);
    auto* gridHost = new QWidget(features);
    grid_ = new AdaptiveGridLayout(220, 12, gridHost);
    // The cards' shadows spread over the gaps, so their surfaces and titles get the cells' width.
    grid_->setCellsHoldContents(true);
    for (const FlagCardSpec& spec : ShadowPageModel::featureCards()) {
        SettingCardToggle* toggle = flagCard(spec, model_->settings().*spec.flag, 14, gridHost);
        grid_->addWidget(toggle);
        connect(toggle, &SettingCardToggle::toggled, this, [this, flag = spec.flag](bool on) { model_->setFlag(flag, on); });
        cards_.push_back(toggle);
    }
    featureSection->addWidget(gridHost);
    column->addWidget(features);
    column->addStretch(1);

    connect(model_.get(), &ShadowPageModel::changed, this, &ShadowPageView::refresh);
    refresh();
}

ShadowPageView::~ShadowPageView() {
    delete picker_.data();
    delete alert_.data();
}

void ShadowPageView::refresh() {
    workspace_->setText(qt(model_->workspaceDisplayName()));
    reset_->setEnabled(model_->hasCustomWorkspace());
    const auto specs = ShadowPageModel::featureCards();
    for (std::size_t i = 0; i < specs.size(); ++i) cards_[i]->setOn(model_->settings().*specs[i].flag);
    if (model_->showsPermissionAlert() && !alert_) {
        alert_ = new QMessageBox(QMessageBox::Warning, qt(uitext::shadowPermission()), qt(model_->alertText()),
                                 QMessageBox::Ok, window());
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert_, &QMessageBox::finished, this, [this] { model_->dismissAlert(); });
        alert_->open();
    }
}

}  // namespace corvanta
