#include "Settings/Views/SettingsPage.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShowEvent>

#include <cmath>

#include "Foundation/QtText.h"
#include "Input/Views/InputHudPreviewBar.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Settings/PageTexts.h"
#include "Settings/Views/PermissionCards.h"
#include "Storage/AppSettings.h"

namespace corvanta {

namespace {

using Field = InputHudEditorModel::ColorField;


QColor rgb(const std::array<double, 3>& c) { return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1.0f); }

// A slider over fractions whose read-out is the percentage.
ValueSlider* percentSlider(const QString& name, double minimum, double maximum, int width, QWidget* parent) {
    auto* slider = new ValueSlider(
        minimum, maximum, [](double value) { return qt(percentString(value)); }, parent);
    slider->setAccessibleName(name);
    slider->setFixedWidth(width);
    return slider;
}

ShrinkingLabel* readout(QWidget* parent) {
    auto* label = new ShrinkingLabel({}, withWeight(dashboardCaptionFont(), QFont::DemiBold), 1.0, parent);
    label->setColor(&DashboardThemePalette::textSecondary);
    label->setMinimumWidth(44);
    return label;
}

ShrinkingLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new ShrinkingLabel(text, dashboardCaptionFont(), 0.85, parent);
    label->setColor(&DashboardThemePalette::textSecondary);
    return label;
}


std::string labelOf(InputHudTextKey key) {
    switch (key) {
        case InputHudTextKey::ready: return uitext::ready();
        case InputHudTextKey::typing: return uitext::typing();
        case InputHudTextKey::listening: return uitext::listening();
        case InputHudTextKey::capturing: return uitext::capturing();
        case InputHudTextKey::thinking: return uitext::thinking();
        case InputHudTextKey::autoReply: return uitext::autoReply();
        case InputHudTextKey::done: return uitext::done();
        case InputHudTextKey::error: return uitext::error();
        case InputHudTextKey::refining: return uitext::refining();
        case InputHudTextKey::preview: return uitext::preview();
    }
    return {};
}

// A plain text button on the field glass (the sheets' Close, Done, Cancel and Generate).
IconPillButton* textPill(const QString& text, QWidget* parent) { return iconPillLabel(QString(), text, 0, parent); }

// The storage rows' buttons: symbol and title in the tint, outlined in borderSoft.
class StorageButton : public QAbstractButton {
public:
    StorageButton(std::string icon, const QString& title, PaletteColor tint, QWidget* parent)
        : QAbstractButton(parent), icon_(std::move(icon)), tint_(tint) {
        setText(title);
        makeKeyboardButton(*this);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(avenirNextFont(14, QFont::DemiBold));
        return QSize(12 + 16 + 8 + metrics.horizontalAdvance(text()) + 12 + 2, metrics.height() + 16 + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DashboardThemePalette& palette = currentPalette();
        const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
        paintGlassSurface(painter, shape, 10, glassFieldLook(palette));
        painter.setPen(QPen(palette.borderSoft, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glassShape(shape, 10));
        const QColor color = palette.*tint_;
        paintSymbol(painter, QRectF(13, 0, 16, height()), icon_, 14, QFont::DemiBold, color);
        painter.setFont(avenirNextFont(14, QFont::DemiBold));
        painter.setPen(color);
        painter.drawText(QRectF(13 + 16 + 8, 0, width() - 37, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    std::string icon_;
    PaletteColor tint_;
};

}  // namespace

// ---- ColorWell --------------------------------------------------------------------------------

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent) {
    makeKeyboardButton(*this);
    // The ring goes round the well, in the room kept round it, so it lies on the page whatever the
    // well's colour.
    showFocusRing(*this, [this] {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 6 + kRingRoom, 6 + kRingRoom);
        return outline;
    });
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(kRingRoom + 1, kRingRoom + 1, -kRingRoom - 1, -kRingRoom - 1);
    // A checkerboard under translucent colours.
    painter.save();
    painter.setClipPath(glassShape(shape, 6));
    for (int x = 0; x < width(); x += 6)
        for (int y = 0; y < height(); y += 6)
            painter.fillRect(x, y, 6, 6, ((x + y) / 6) % 2 == 0 ? QColor(220, 220, 220) : QColor(255, 255, 255));
    painter.fillRect(shape, color_);
    painter.restore();
    painter.setPen(QPen(currentPalette().borderStrong, 1));
    painter.drawPath(glassShape(shape, 6));
}

// ---- InputHudCardView -------------------------------------------------------------------------

InputHudCardView::InputHudCardView(std::shared_ptr<InputHudEditorModel> model, std::shared_ptr<StorageManager> storage,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    arrangement_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    arrangement_->setContentsMargins(0, 0, 0, 0);
    arrangement_->setSpacing(24);

    QVBoxLayout* controls = nullptr;
    controls_ = plainColumn(this, &controls, 12);

    // Colours.
    auto* colours = new QHBoxLayout;
    colours->setSpacing(16);
    const std::array<std::pair<Field, std::string>, 3> colourFields{{{Field::background, uitext::backgroundColor()},
                                                                     {Field::text, uitext::textColor()},
                                                                     {Field::glow, uitext::glowColor()}}};
    for (const auto& [field, title] : colourFields) {
        QVBoxLayout* wellColumn = nullptr;
        QWidget* holder = plainColumn(controls_, &wellColumn, 6);
        // The column is as wide as its caption, which the well under it never cuts.
        ShrinkingLabel* wellCaption = caption(qt(title), holder);
        wellCaption->setMinimumWidth(wellCaption->sizeHint().width());
        wellColumn->addWidget(wellCaption);
        auto* well = new ColorWell(holder);
        well->setAccessibleName(qt(title));
        connect(well, &QAbstractButton::clicked, this, [this, field = field] { pickColor(field); });
        wellColumn->addWidget(well);
        wells_[field] = well;
        colours->addWidget(holder);
    }
    colours->addStretch(1);
    controls->addLayout(colours);

    // Background opacity.
    controls->addWidget(caption(qt(uitext::backgroundOpacity()), controls_));
    auto* opacityRow = new QHBoxLayout;
    opacityRow->setSpacing(10);
    opacity_ = percentSlider(qt(uitext::backgroundOpacity()), 0, 1, 180, controls_);
    opacityText_ = readout(controls_);
    opacityRow->addWidget(opacity_);
    opacityRow->addWidget(opacityText_);
    opacityRow->addStretch(1);
    controls->addLayout(opacityRow);
    connect(opacity_, &ValueSlider::numberEdited, this, [this](double value) { model_->setBackgroundOpacity(value); });

    // HUD size.
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(12);
    sizeRow->addWidget(sectionHeading(qt(uitext::hudSize()), qt(uitext::adjustTheFloatingHudSize()), controls_), 1);
    scale_ = percentSlider(qt(uitext::hudSize()), InputHudEditorModel::minimumScale, InputHudEditorModel::maximumScale,
                           160, controls_);
    scaleText_ = readout(controls_);
    sizeRow->addWidget(scale_);
    sizeRow->addWidget(scaleText_);
    controls->addLayout(sizeRow);
    connect(scale_, &ValueSlider::numberEdited, this, [this](double value) { model_->setScale(value); });

    // Background image.
    controls->addWidget(sectionCaption(qt(uitext::backgroundImage()), controls_));
    upload_ = iconPillLabel(QStringLiteral("photo.on.rectangle"), qt(uitext::upload()), 8, controls_);
    generate_ = iconPillLabel(QStringLiteral("sparkles"), qt(uitext::aiGenerate()), 8, controls_);
    remove_ = iconPillLabel(QStringLiteral("photo.badge.minus"), qt(uitext::removeBackground()), 8, controls_);
    reset_ = iconPillLabel(QStringLiteral("arrow.counterclockwise"), qt(uitext::reset()), 8, controls_);
    controls->addWidget(wrappingRow({upload_, generate_, remove_, reset_}, 170, controls_));
    connect(upload_, &QAbstractButton::clicked, this, &InputHudCardView::pickBackgroundRequested);
    connect(generate_, &QAbstractButton::clicked, this, [this] { model_->openGenerator(); });
    connect(remove_, &QAbstractButton::clicked, this, [this] { model_->removeBackground(); });
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_->resetAppearance(); });
    backgroundState_ = caption({}, controls_);
    backgroundState_->setContentsMargins(4, 0, 4, 0);
    controls->addWidget(backgroundState_);
    status_ = noteLabel({}, &DashboardThemePalette::textSecondary, controls_);
    status_->setContentsMargins(4, 0, 4, 0);
    controls->addWidget(status_);

    // Text labels.
    controls->addWidget(sectionCaption(qt(uitext::textLabels()), controls_));
    editLabels_ = iconPillLabel(QStringLiteral("textformat"), qt(editLabelsText()), 8, controls_);
    connect(editLabels_, &QAbstractButton::clicked, this, [this] { model_->setShowsLabelEditor(true); });
    auto* labelsRow = new QHBoxLayout;
    labelsRow->addWidget(editLabels_);
    labelsRow->addStretch(1);
    controls->addLayout(labelsRow);
    auto* hint = caption(qt(uitext::leaveBlankToUseDefaults()), controls_);
    hint->setContentsMargins(4, 0, 4, 0);
    controls->addWidget(hint);
    arrangement_->addWidget(controls_, 1, Qt::AlignTop);

    preview_ = new InputHudPreviewBar(std::move(storage), this);
    preview_->setFixedSize(previewWidth, previewHeight);
    arrangement_->addWidget(preview_, 1, Qt::AlignHCenter | Qt::AlignTop);
    // Never wider than the stacked arrangement needs, so a narrow page can switch to it.
    setMinimumWidth(std::max(controls_->minimumSizeHint().width(), previewWidth));

    refresh();
}

InputHudCardView::~InputHudCardView() { delete colorPicker_.data(); }

int InputHudCardView::sideBySideWidth() const {
    return controls_->minimumSizeHint().width() + arrangement_->spacing() + previewWidth;
}

bool InputHudCardView::isStacked() const { return arrangement_->direction() == QBoxLayout::TopToBottom; }

ColorWell* InputHudCardView::colorWell(Field field) const { return wells_.at(field); }

void InputHudCardView::resizeEvent(QResizeEvent* event) {
    const bool stack = width() < sideBySideWidth();
    if (stack != isStacked()) {
        arrangement_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        arrangement_->setSpacing(stack ? 20 : 24);
    }
    QWidget::resizeEvent(event);
}

void InputHudCardView::pickColor(Field field) {
    delete colorPicker_.data();
    colorPicker_ = new QColorDialog(model_->color(field), window());
    colorPicker_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    colorPicker_->setAttribute(Qt::WA_DeleteOnClose);
    connect(colorPicker_, &QColorDialog::colorSelected, this, [this, field](const QColor& color) {
        model_->setColor(field, color);
    });
    colorPicker_->open();
}

void InputHudCardView::refresh() {
    for (const auto& [field, well] : wells_) well->setColor(model_->color(field));
    opacity_->setNumber(model_->backgroundOpacity());
    opacityText_->setText(opacity_->valueText());
    scale_->setNumber(model_->scale());
    scaleText_->setText(scale_->valueText());
    remove_->setEnabled(model_->hasBackgroundImage());
    reset_->setEnabled(model_->isResetEnabled());
    backgroundState_->setText(
        qt(model_->hasBackgroundImage() ? uitext::customBackgroundEnabled() : uitext::defaultBackground()));
    const auto& status = model_->statusMessage();
    status_->setText(status ? qt(*status) : QString());
    status_->setVisible(status && !status->empty());
}

// ---- SettingsPageView -------------------------------------------------------------------------

SettingsPageView::SettingsPageView(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsPageModel::Dependencies deps(context.storage, *context.loop);
    deps.gateway = context.gateway;
    deps.history = context.history.get();
    deps.clearNotchConversations = context.clearNotchConversations;
    deps.runFoldersInProgress = context.runFoldersInProgress;
    deps.permissions = context.permissions;
    deps.paneOpener = context.paneOpener;
    deps.urlOpener = context.urlOpener;
    model_ = SettingsPageModel::create(std::move(deps));
    hud_ = InputHudEditorModel::create(context.storage, *context.loop, context.gateway, context.applicationStop);

    PageScroll* scroll = PageScroll::filling(*this, 20, QMargins(24, 24, 24, 24));
    QVBoxLayout* page = scroll->columnLayout();
    QWidget* host = scroll->column();

    // 1. Permissions on top (while something is missing).
    QVBoxLayout* top = nullptr;
    topBlock_ = plainColumn(host, &top);
    topBlock_->setObjectName(QStringLiteral("permissions"));
    QWidget* heading = sectionHeading(qt(uitext::permissions()), {}, topBlock_);
    addAccentGlow(*heading, 6);
    top->addWidget(heading);
    QVBoxLayout* topRows = nullptr;
    topRowsHost_ = plainColumn(topBlock_, &topRows);
    top->addWidget(topRowsHost_);
    permissionRows_ = buildPermissionRows(topRowsHost_);
    topRows->addWidget(permissionRows_);
    blocks_.push_back(topBlock_);

    // 2–6.
    blocks_.push_back(buildTheme(host));
    blocks_.push_back(buildFeatures(host));
    {
        QVBoxLayout* hudColumn = nullptr;
        QWidget* hud = plainColumn(host, &hudColumn);
        hud->setObjectName(QStringLiteral("inputHud"));
        hudColumn->addWidget(sectionHeading(qt(uitext::inputHud()), qt(uitext::customizeTheFloatingStatusWidget()), hud));
        QVBoxLayout* cardColumn = nullptr;
        GlassCardBackground* card = glassCardColumn(hud, &cardColumn);
        hudCard_ = new InputHudCardView(hud_, context.storage, card);
        cardColumn->addWidget(hudCard_);
        hudColumn->addWidget(card);
        connect(hudCard_, &InputHudCardView::pickBackgroundRequested, this, [this] { pickImage(false); });
        blocks_.push_back(hud);
    }
    blocks_.push_back(buildStorage(host));
    blocks_.push_back(buildMcp(host));
    // 7. Permissions folded at the bottom (once all are granted).
    blocks_.push_back(buildPermissionsGroup(host));
    for (QWidget* block : blocks_) page->addWidget(block);
    page->addStretch(1);

    connect(model_.get(), &SettingsPageModel::changed, this, &SettingsPageView::refresh);
    // A new look brings the HUD colours in line with it, as showing the page does.
    followLook(*this, [this] {
        if (appeared_) hud_->syncThemeDefaults();
    });
    connect(model_.get(), &SettingsPageModel::deletionConfirmationNeeded, this, &SettingsPageView::askDeletion);
    connect(hud_.get(), &InputHudEditorModel::changed, this, [this] {
        hudCard_->refresh();
        refreshSheets();
    });
    refresh();
}

SettingsPageView::~SettingsPageView() {
    delete labelSheet_.data();
    delete generatorSheet_.data();
    delete deletionQuestion_.data();
    delete picker_.data();
}

void SettingsPageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    // Once per page show: the permission statuses, and the HUD colours brought in line with the look.
    model_->refreshPermissions();
    hud_->syncThemeDefaults();
}

QWidget* SettingsPageView::buildPermissionRows(QWidget* parent) {
    QVBoxLayout* rows = nullptr;
    QWidget* block = plainColumn(parent, &rows);
    std::weak_ptr<SettingsPageModel> weak = model_;
    const auto call = [weak](void (SettingsPageModel::*action)()) {
        return [weak, action] {
            if (auto model = weak.lock()) (model.get()->*action)();
        };
    };
    PermissionsGuideCard::Actions actions{call(&SettingsPageModel::dismissPermissionsGuide),
                                          call(&SettingsPageModel::requestAccessibilityPermission),
                                          call(&SettingsPageModel::requestScreenRecordingPermission),
                                          call(&SettingsPageModel::requestMicrophonePermission)};
    guide_ = new PermissionsGuideCard(model_->isEnglish(), actions, 0, block);
    rows->addWidget(guide_);
    const bool english = model_->isEnglish();
    permissionCards_.push_back(new PermissionCard(qt(uitext::accessibility()), qt(uitext::requiredToReadAndInsertText()),
                                                  english, false, actions.onAccessibility, block));
    permissionCards_.push_back(new PermissionCard(qt(uitext::screenRecording()),
                                                  qt(uitext::requiredToCaptureScreenshots()), english, false,
                                                  actions.onScreenRecording, block));
    permissionCards_.push_back(new PermissionCard(qt(uitext::microphone()), qt(uitext::requiredForVoiceRecording()),
                                                  english, false, actions.onMicrophone, block));
    for (PermissionCard* card : permissionCards_) rows->addWidget(card);
    return block;
}

QWidget* SettingsPageView::buildTheme(QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* block = plainColumn(parent, &layout);
    block->setObjectName(QStringLiteral("theme"));
    layout->addWidget(sectionHeading(qt(uitext::theme()), qt(uitext::pickADashboardLook()), block));
    auto* gridHost = new QWidget(block);
    themeGrid_ = new AdaptiveGridLayout(180, 12, gridHost);
    for (DashboardThemeStyle style : kAllDashboardThemeStyles) {
        auto* swatch = new ThemeSwatchCard(themeDisplayName(style), DashboardThemePalette::palette(style),
                                           model_->currentTheme() == style, gridHost);
        connect(swatch, &ThemeSwatchCard::clicked, this, [this, style] { model_->selectTheme(style); });
        themeGrid_->addWidget(swatch);
        swatches_.push_back(swatch);
    }
    layout->addWidget(gridHost);
    return block;
}

QWidget* SettingsPageView::buildFeatures(QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* block = plainColumn(parent, &layout);
    block->setObjectName(QStringLiteral("features"));
    // Built with the Think card; it hides while the vision preference is "quality".
    const AppSettings& settings = model_->settings();
    std::vector<FlagCardSpec> specs = model_->featureCards();
    if (!model_->showsThink()) {
        specs.insert(specs.begin(), FlagCardSpec{"think", uitext::think(), uitext::useThinkForVisionReplies(),
                                                 "brain.head.profile", {0.52, 0.78, 0.95}, &AppSettings::enableNvidiaThink});
    }
    for (const FlagCardSpec& spec : specs) {
        CardTexts texts;
        texts.title = qt(spec.title);
        texts.subtitle = qt(spec.subtitle);
        auto* card = new SettingCardToggle(settings.*spec.flag, texts, spec.icon, rgb(spec.color), block);
        card->setObjectName(qt(spec.id));
        connect(card, &SettingCardToggle::toggled, this, [this, flag = spec.flag](bool on) { model_->setFeature(flag, on); });
        layout->addWidget(card);
        features_.push_back(card);
        featureFlags_.push_back(spec.flag);
    }
    return block;
}

QWidget* SettingsPageView::buildStorage(QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* block = plainColumn(parent, &layout);
    block->setObjectName(QStringLiteral("storage"));
    layout->addWidget(sectionHeading(qt(uitext::storageAndCleanup()), qt(uitext::openOrClearLocalReports()), block));
    struct Row {
        std::string title;
        std::string subtitle;
        std::string openIcon;
        std::string openTitle;
        std::string clearTitle;
    };
    const std::array<Row, 2> rows{{
        {uitext::shadowReports(), uitext::generatedTaskReportsAndLogs(), "folder", uitext::openReportsFolder(),
         uitext::clearReports()},
        {uitext::chatHistory(), uitext::notchAssistantChatsAndHistory(), "bubble.left.and.bubble.right",
         uitext::openChatFolder(), uitext::clearChatHistory()},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QVBoxLayout* cardColumn = nullptr;
        GlassCardBackground* card = glassCardColumn(block, &cardColumn, QMargins(16, 14, 16, 14), 18, 10);
        auto* title = new ShrinkingLabel(qt(rows[i].title), dashboardCardTitleFont(), 0.85, card);
        cardColumn->addWidget(title);
        cardColumn->addWidget(noteLabel(qt(rows[i].subtitle), &DashboardThemePalette::textSecondary, card));
        auto* open = new StorageButton(rows[i].openIcon, qt(rows[i].openTitle), &DashboardThemePalette::textPrimary, card);
        auto* clear = new StorageButton("trash", qt(rows[i].clearTitle), &DashboardThemePalette::danger, card);
        cardColumn->addWidget(wrappingRow({open, clear}, 190, card));
        layout->addWidget(card);
        if (i == 0) {
            connect(open, &QAbstractButton::clicked, this, [this] { model_->openReportsFolder(); });
            connect(clear, &QAbstractButton::clicked, this, [this] { model_->clearReports(); });
            clearReports_ = clear;
        } else {
            connect(open, &QAbstractButton::clicked, this, [this] { model_->openChatFolder(); });
            connect(clear, &QAbstractButton::clicked, this, [this] { model_->clearChatHistory(); });
            clearChat_ = clear;
        }
    }
    return block;
}

QWidget* SettingsPageView::buildMcp(QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    QWidget* block = plainColumn(parent, &layout);
    block->setObjectName(QStringLiteral("mcp"));
    layout->addWidget(sectionHeading(qt(uitext::mcp()), qt(uitext::attachMCPServersToAll()), block));
    CardTexts texts;
    texts.title = qt(uitext::enableMCP());
    texts.subtitle = qt(uitext::includeMCPHeaders());
    mcpSwitch_ = new SettingCardToggle(model_->settings().enableMCP, texts, "link.circle.fill",
                                       QColor::fromRgbF(0.4f, 0.75f, 0.95f), block);
    connect(mcpSwitch_, &SettingCardToggle::toggled, this, [this](bool on) { model_->setMcpEnabled(on); });
    layout->addWidget(mcpSwitch_);

    QVBoxLayout* fields = nullptr;
    auto* card = glassCardColumn(block, &fields, QMargins(16, 16, 16, 16));
    fields->setSpacing(12);
    mcpFields_ = card;
    servers_ = new LabeledMultilineField(qt(uitext::mcpServers()), qt(uitext::mcpServersPlaceholder()),
                                         qt(model_->settings().mcpServers), 96, 160, card);
    connect(servers_, &LabeledMultilineField::textEdited, this,
            [this](const QString& text) { model_->setMcpServers(text.toStdString()); });
    fields->addWidget(servers_);
    fields->addWidget(noteLabel(qt(uitext::onePerLine()), &DashboardThemePalette::textMuted, card));
    token_ = new LabeledSecureField(qt(uitext::mcpTokenOptional()), QStringLiteral("mcp_..."), qt(model_->mcpToken()),
                                    card);
    connect(token_, &LabeledField::textEdited, this, [this](const QString& text) { model_->setMcpToken(text.toStdString()); });
    fields->addWidget(token_);
    warning_ = noteLabel(qt(uitext::atLeastOneServerRequired()), &DashboardThemePalette::danger, card);
    fields->addWidget(warning_);
    layout->addWidget(card);
    return block;
}

QWidget* SettingsPageView::buildPermissionsGroup(QWidget* parent) {
    QVBoxLayout* layout = nullptr;
    auto* group = glassCardColumn(parent, &layout);
    group->setObjectName(QStringLiteral("permissionsGroup"));
    bottomGroup_ = group;
    class Disclosure : public QAbstractButton {
    public:
        explicit Disclosure(QWidget* parent) : QAbstractButton(parent) {
            setAccessibleName(qt(uitext::permissions()));
            makeKeyboardButton(*this);
            setCursor(Qt::PointingHandCursor);
            setCheckable(true);
        }
        QSize sizeHint() const override { return QSize(200, 28); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const DashboardThemePalette& palette = currentPalette();
            paintSymbol(painter, QRectF(0, 0, 16, height()), isChecked() ? "chevron.down" : "chevron.right", 12,
                        QFont::DemiBold, palette.textSecondary);
            drawFittedText(painter, QRectF(22, 0, width() * 0.6, height()), qt(uitext::permissions()),
                           dashboardTitleFont(), 0.85, palette.textPrimary);
            const QFont granted = avenirNextFont(12, QFont::DemiBold);
            painter.setFont(granted);
            painter.setPen(palette.success);
            painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignRight | Qt::AlignVCenter,
                             qt(uitext::allGranted()));
        }
    };
    disclosure_ = new Disclosure(group);
    layout->addWidget(disclosure_);
    QVBoxLayout* rows = nullptr;
    bottomRowsHost_ = plainColumn(group, &rows);
    bottomRowsHost_->setContentsMargins(0, 8, 0, 0);
    bottomRowsHost_->hide();
    layout->addWidget(bottomRowsHost_);
    connect(disclosure_, &QAbstractButton::toggled, this, [this](bool open) {
        disclosureOpen_ = open;
        bottomRowsHost_->setVisible(open);
    });
    return group;
}

std::vector<QWidget*> SettingsPageView::visibleBlocks() const {
    std::vector<QWidget*> shown;
    for (QWidget* block : blocks_)
        if (!block->isHidden()) shown.push_back(block);
    return shown;
}

void SettingsPageView::refresh() {
    const AppSettings& s = model_->settings();
    // The window opens with the keyboard's focus on the page's first control. The statuses arrive
    // after that, and the permissions (on a first start, the guide) then show above it: focus that
    // still stands at the page's start moves to the new start, so that the keyboard and a screen
    // reader begin with the guide rather than with a control now below it, off screen.
    QWidget* focused = window()->focusWidget();
    const bool focusAtStart = focused != nullptr && isAncestorOf(focused) && firstTabStopIn(*this) == focused;
    const bool ringShown = focusAtStart && keyboardGaveFocus(*focused);
    // Permissions: the rows sit on top while something is missing, folded at the bottom otherwise;
    // nothing shows until the statuses have been read.
    const auto& permissions = model_->permissions();
    const bool known = permissions.has_value();
    const bool needs = model_->needsPermissions();
    topBlock_->setVisible(known && needs);
    bottomGroup_->setVisible(known && !needs);
    QWidget* rowsHost = needs ? topRowsHost_ : bottomRowsHost_;
    if (permissionRows_->parentWidget() != rowsHost) {
        permissionRows_->setParent(rowsHost);
        rowsHost->layout()->addWidget(permissionRows_);
        permissionRows_->show();
    }
    if (known) {
        permissionCards_[0]->setGranted(permissions->accessibility);
        permissionCards_[1]->setGranted(permissions->screenRecording);
        permissionCards_[2]->setGranted(permissions->microphone);
    }
    guide_->setVisible(model_->showsGuide());
    if (focusAtStart) {
        if (QWidget* first = firstTabStopIn(*this); first != nullptr && first != focused) giveFocus(*first, ringShown);
    }

    const DashboardThemeStyle theme = model_->currentTheme();
    for (std::size_t i = 0; i < swatches_.size(); ++i) swatches_[i]->setSelected(kAllDashboardThemeStyles[i] == theme);
    for (std::size_t i = 0; i < features_.size(); ++i) {
        features_[i]->setOn(s.*featureFlags_[i]);
        if (featureFlags_[i] == &AppSettings::enableNvidiaThink) features_[i]->setVisible(model_->showsThink());
    }
    mcpSwitch_->setOn(s.enableMCP);
    setDimmed(*mcpFields_, !s.enableMCP);
    static_cast<GlassCardBackground*>(mcpFields_)->setHighlighted(s.enableMCP);
    if (servers_->text().toStdString() != s.mcpServers) servers_->setText(qt(s.mcpServers));
    warning_->setVisible(model_->showsMcpWarning());
    setDimmed(*clearReports_, model_->isClearingReports());
}

void SettingsPageView::refreshSheets() {
    if (hud_->showsLabelEditor() && !labelSheet_) openLabelSheet();
    if (!hud_->showsLabelEditor() && labelSheet_) {
        labelSheet_->hide();
        labelSheet_->deleteLater();
        labelSheet_ = nullptr;
    }
    if (hud_->showsGenerator() && !generatorSheet_) openGeneratorSheet();
    if (!hud_->showsGenerator() && generatorSheet_) {
        generatorSheet_->hide();
        generatorSheet_->deleteLater();
        generatorSheet_ = nullptr;
    }
    if (labelSheet_) {
        for (const auto& [key, field] : labelFields_) {
            if (field->text().toStdString() != hud_->labelText(key)) field->setText(qt(hud_->labelText(key)));
        }
        const InputHudSymbolMode mode = hud_->symbolMode();
        symbolMode_->setCurrentIndex(static_cast<int>(mode));
        symbolText_->setVisible(mode == InputHudSymbolMode::text);
        if (symbolText_->text().toStdString() != hud_->symbolText()) symbolText_->setText(qt(hud_->symbolText()));
        symbolImageRow_->setVisible(mode == InputHudSymbolMode::image);
        removeSymbol_->setEnabled(hud_->hasSymbolImage());
        const auto& status = hud_->symbolStatusMessage();
        symbolStatus_->setText(status ? qt(*status) : QString());
        symbolStatus_->setVisible(mode == InputHudSymbolMode::image && status && !status->empty());
    }
    if (generatorSheet_) {
        // While the symbol is made, the focus waits in the prompt it is made from.
        setEnabledKeepingFocus(*generateButton_, !hud_->isGenerating(), *generatorPrompt_);
        generatorSpinner_->setVisible(hud_->isGenerating());
        if (generatorPrompt_->text().toStdString() != hud_->generatorPrompt()) {
            generatorPrompt_->setText(qt(hud_->generatorPrompt()));
        }
    }
}

void SettingsPageView::openLabelSheet() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const bool english = hud_->isEnglish();
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionCaption(qt(uitext::textLabels()), content), 1);
    auto* resetText = iconPillLabel(QStringLiteral("arrow.counterclockwise"), qt(uitext::resetText()), 6, content);
    connect(resetText, &QAbstractButton::clicked, this, [this] { hud_->resetTexts(); });
    titleRow->addWidget(resetText);
    layout->addLayout(titleRow);
    auto* hint = noteLabel(qt(uitext::leaveBlankToUseDefaults()), &DashboardThemePalette::textSecondary, content);
    hint->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(hint);
    labelFields_.clear();
    auto* twoColumns = new QGridLayout;
    twoColumns->setHorizontalSpacing(12);
    twoColumns->setVerticalSpacing(12);
    int index = 0;
    for (InputHudTextKey key : kAllInputHudTextKeys) {
        auto* field = new LabeledField(qt(labelOf(key)), qt(std::string(defaultText(key, english))),
                                       qt(hud_->labelText(key)), content);
        connect(field, &LabeledField::textEdited, this,
                [this, key](const QString& text) { hud_->setLabelText(key, text.toStdString()); });
        twoColumns->addWidget(field, index / 2, index % 2);
        labelFields_[key] = field;
        ++index;
    }
    layout->addLayout(twoColumns);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    layout->addWidget(sectionCaption(qt(uitext::symbol()), content));
    symbolMode_ = new SegmentedControl({qt(uitext::system()), qt(uitext::text()), qt(uitext::image())}, content);
    connect(symbolMode_, &SegmentedControl::selectionChanged, this,
            [this](int index) { hud_->setSymbolMode(kAllInputHudSymbolModes[static_cast<std::size_t>(index)]); });
    layout->addWidget(symbolMode_);
    symbolText_ = new LabeledField(qt(uitext::symbolText()), qt(uitext::emojiOrShortText()), qt(hud_->symbolText()),
                                   content);
    connect(symbolText_, &LabeledField::textEdited, this,
            [this](const QString& text) { hud_->setSymbolText(text.toStdString()); });
    layout->addWidget(symbolText_);
    symbolImageRow_ = new QWidget(content);
    auto* imageRow = new QHBoxLayout(symbolImageRow_);
    imageRow->setContentsMargins(0, 0, 0, 0);
    imageRow->setSpacing(12);
    auto* uploadSymbol = iconPillLabel(QStringLiteral("photo.on.rectangle"), qt(uitext::uploadSymbol()), 8, symbolImageRow_);
    connect(uploadSymbol, &QAbstractButton::clicked, this, [this] { pickImage(true); });
    removeSymbol_ = iconPillLabel(QStringLiteral("photo.badge.minus"), qt(uitext::removeSymbol()), 8, symbolImageRow_);
    connect(removeSymbol_, &QAbstractButton::clicked, this, [this] { hud_->removeSymbol(); });
    imageRow->addWidget(uploadSymbol);
    imageRow->addWidget(removeSymbol_);
    imageRow->addStretch(1);
    layout->addWidget(symbolImageRow_);
    symbolStatus_ = noteLabel({}, &DashboardThemePalette::textSecondary, content);
    layout->addWidget(symbolStatus_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    auto* close = textPill(qt(sheetCloseText()), content);
    auto* done = textPill(qt(sheetDoneText()), content);
    connect(close, &QAbstractButton::clicked, this, [this] { hud_->setShowsLabelEditor(false); });
    connect(done, &QAbstractButton::clicked, this, [this] { hud_->setShowsLabelEditor(false); });
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(done);
    layout->addLayout(buttons);

    labelSheet_ = new SheetOverlay(window(), labelSheetWidth, content);
    labelSheet_->setObjectName(QStringLiteral("labelSheet"));
    connect(labelSheet_, &SheetOverlay::dismissed, this, [this] { hud_->setShowsLabelEditor(false); });
}

void SettingsPageView::openGeneratorSheet() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(sectionHeading(qt(uitext::generateBackground()), {}, content));
    generatorPrompt_ = new QLineEdit(qt(hud_->generatorPrompt()));
    generatorPrompt_->setPlaceholderText(qt(uitext::describeTheBackground()));
    styleFieldControl(*generatorPrompt_);
    connect(generatorPrompt_, &QLineEdit::textEdited, this,
            [this](const QString& text) { hud_->setGeneratorPrompt(text.toStdString()); });
    layout->addWidget(new GlassFieldBox(generatorPrompt_, 12, content));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* cancel = textPill(qt(uitext::cancel()), content);
    connect(cancel, &QAbstractButton::clicked, this, [this] { hud_->cancelGenerator(); });
    row->addWidget(cancel);
    row->addStretch(1);
    generatorSpinner_ = new Spinner(16, content);
    row->addWidget(generatorSpinner_);
    generateButton_ = textPill(qt(uitext::generate()), content);
    connect(generateButton_, &QAbstractButton::clicked, this, [this] { hud_->generate(); });
    row->addWidget(generateButton_);
    layout->addLayout(row);
    generatorSheet_ = new SheetOverlay(window(), generatorSheetWidth, content);
    generatorSheet_->setObjectName(QStringLiteral("generatorSheet"));
    // Closing the sheet any other way than Cancel keeps the description.
    connect(generatorSheet_, &SheetOverlay::dismissed, this, [this] {
        const std::string prompt = hud_->generatorPrompt();
        hud_->cancelGenerator();
        hud_->setGeneratorPrompt(prompt);
    });
}

void SettingsPageView::pickImage(bool symbol) {
    if (picker_) return;
    std::weak_ptr<InputHudEditorModel> weak = hud_;
    picker_ = openPicker(window(), false, [weak, symbol](const std::filesystem::path& file) {
        auto hud = weak.lock();
        if (!hud) return;
        if (symbol) {
            hud->importSymbol(file);
        } else {
            hud->importBackground(file);
        }
    });
}

void SettingsPageView::askDeletion() {
    if (deletionQuestion_) return;
    const bool english = model_->isEnglish();
    deletionQuestion_ = new QMessageBox(
        QMessageBox::Warning, qt(uitext::clearReports()),
        qt(byIsEnglish(english,
                       "Some reports cannot be moved to the trash. Delete them for good? They cannot be restored.",
                       "部分报告无法移到废纸篓。要永久删除吗？删除后无法恢复。")),
        QMessageBox::Cancel | QMessageBox::Yes, window());
    deletionQuestion_->setDefaultButton(QMessageBox::Cancel);
    deletionQuestion_->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<SettingsPageModel> weak = model_;
    connect(deletionQuestion_, &QMessageBox::finished, this, [weak](int result) {
        if (auto model = weak.lock()) model->confirmDeletion(result == QMessageBox::Yes);
    });
    deletionQuestion_->open();
}

}  // namespace corvanta
