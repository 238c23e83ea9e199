#include "Settings/Views/HotkeyPages.h"

#include <QBoxLayout>
#include <QPainter>

#include "Foundation/QtText.h"
#include "Input/Views/HotkeyCardRow.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Settings/PageTexts.h"
#include "Storage/AppSettings.h"

namespace corvanta {

namespace {


QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

// The master switch and its status word on the field glass (corner radius 20).
class SwitchCapsule : public QWidget {
public:
    explicit SwitchCapsule(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlassSurface(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 20, glassFieldLook(currentPalette()));
    }
};

// A round button with the reset symbol on a faint white disc.
class RestoreButton : public QAbstractButton {
public:
    explicit RestoreButton(QWidget* parent) : QAbstractButton(parent) {
        makeKeyboardButton(*this);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 26));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        paintSymbol(painter, QRectF(rect()), "arrow.counterclockwise", 14, QFont::DemiBold, currentPalette().textSecondary);
    }
};

HotkeyCardRow* makeRow(const DashboardContext& context, const QString& title, const QString& subtitle,
                       const std::string& icon, bool highlighted, QWidget* parent) {
    HotkeyCardRow::Content content;
    content.title = title;
    content.subtitle = subtitle;
    content.icon = icon;
    content.isHighlighted = highlighted;
    if (highlighted) content.highlightText = qt(uitext::updated());
    content.allowModifiersOnly = false;
    return new HotkeyCardRow(std::move(content), *context.loop, *context.keyboardState, context.hotkeys, nullptr,
                             parent);
}

SettingCardToggle* toggleCard(bool on, const QString& title, const QString& subtitle, const std::string& icon,
                              const TextColor& color, QWidget* parent) {
    CardTexts texts;
    texts.title = title;
    texts.subtitle = subtitle;
    return new SettingCardToggle(on, texts, icon, color, parent);
}

}  // namespace

// ---- Hotkeys page -----------------------------------------------------------------------------

HotkeysPageView::HotkeysPageView(const DashboardContext& context, std::optional<HotkeyTarget> highlighted,
                                 QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<HotkeysPageModel>(context.storage, *context.hotkeys, context.gateway,
                                                context.showHotkeyStatus, highlighted)) {
    PageScroll* scroll = PageScroll::filling(*this, 24, QMargins(24, 24, 24, 84));
    QVBoxLayout* column = scroll->columnLayout();

    auto* header = new QWidget(scroll->column());
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 10);
    headerRow->addWidget(sectionHeading(qt(uitext::hotkeys()), qt(uitext::globalHotkeyLock()), header), 1);
    auto* capsule = new SwitchCapsule(header);
    auto* capsuleRow = new QHBoxLayout(capsule);
    capsuleRow->setContentsMargins(16, 8, 16, 8);
    capsuleRow->setSpacing(12);
    statusWord_ = new ShrinkingLabel({}, dashboardMonoFont(), 1.0, capsule);
    capsuleRow->addWidget(statusWord_);
    masterSwitch_ = new DashboardSwitch(capsule);
    masterSwitch_->setTint(&DashboardThemePalette::success);
    masterSwitch_->setAccessibleName(qt(uitext::globalHotkeyLock()));
    capsuleRow->addWidget(masterSwitch_);
    headerRow->addWidget(capsule);
    restoreButton_ = new RestoreButton(header);
    restoreButton_->setToolTip(qt(uitext::restoreDefaults()));
    headerRow->addWidget(restoreButton_);
    column->addWidget(header);
    connect(masterSwitch_, &QAbstractButton::clicked, this, [this](bool on) { model_->setHotkeysEnabled(on); });
    connect(restoreButton_, &QAbstractButton::clicked, this, [this] { model_->restoreDefaults(); });

    DimmableSection* group = nullptr;
    QVBoxLayout* groupColumn = nullptr;
    std::string currentGroup;
    for (const HotkeyRowSpec& spec : HotkeysPageModel::rows()) {
        if (spec.group != currentGroup) {
            currentGroup = spec.group;
            group = new DimmableSection(scroll->column());
            groupColumn = new QVBoxLayout(group);
            groupColumn->setContentsMargins(0, 0, 0, 0);
            groupColumn->setSpacing(12);
            groupColumn->addWidget(sectionCaption(qt(spec.group), group, 0));
            groups_.push_back(group);
            column->addWidget(group);
        }
        HotkeyCardRow* row = makeRow(context, qt(spec.title), qt(spec.subtitle), spec.icon,
                                     model_->isHighlighted(spec.target), group);
        const HotkeyTarget target = spec.target;
        row->onEnabledChanged = [this, target](bool on) { model_->setEnabled(target, on); };
        row->onKeyChanged = [this, target](const HotkeyConfig& chord) { model_->setChord(target, chord); };
        groupColumn->addWidget(row);
        rows_[target] = row;
    }
    column->addStretch(1);
    connect(model_.get(), &HotkeysPageModel::changed, this, &HotkeysPageView::refresh);
    refresh();
}

HotkeysPageView::~HotkeysPageView() = default;

HotkeyCardRow* HotkeysPageView::row(HotkeyTarget target) const {
    const auto found = rows_.find(target);
    return found == rows_.end() ? nullptr : found->second;
}

void HotkeysPageView::refresh() {
    const bool on = model_->hotkeysEnabled();
    masterSwitch_->setChecked(on);
    statusWord_->setText(qt(model_->statusWord()));
    statusWord_->setColor(on ? &DashboardThemePalette::success : &DashboardThemePalette::textMuted);
    for (DimmableSection* group : groups_) group->setActive(on, true);
    std::vector<HotkeyCardRow*> rows;
    for (const auto& [target, row] : rows_) {
        row->setHotkeyEnabled(model_->isEnabled(target));
        row->setKey(model_->chord(target));
        rows.push_back(row);
    }
    // Their switches in one column, whatever chord each recorder shows.
    HotkeyCardRow::lineUpSwitches(rows);
}

// ---- Mini window page -------------------------------------------------------------------------

ImmersivePageView::ImmersivePageView(const DashboardContext& context, std::optional<HotkeyTarget> highlighted,
                                     QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ImmersivePageModel>(context.storage, *context.hotkeys, context.immersivePanel,
                                                  highlighted)) {
    PageScroll* scroll = PageScroll::filling(*this, 24, QMargins(24, 24, 24, 84));
    QVBoxLayout* column = scroll->columnLayout();
    QWidget* host = scroll->column();
    column->addWidget(new VoiceHeaderCard("eye.fill", rgb(0.55, 0.75, 0.95), qt(uitext::miniWindow()),
                                          qt(uitext::movableMiniChatPanel()), host));
    windowSwitch_ = toggleCard(model_->smallWindowEnabled(), qt(uitext::miniWindow()),
                               qt(uitext::showOrHideTheMiniChatPanel()), "sparkles", &DashboardThemePalette::accent, host);
    connect(windowSwitch_, &SettingCardToggle::toggled, this, [this](bool on) { model_->setSmallWindowEnabled(on); });
    column->addWidget(windowSwitch_);

    auto* appearance = new QWidget(host);
    auto* appearanceColumn = new QVBoxLayout(appearance);
    appearanceColumn->setContentsMargins(0, 0, 0, 0);
    appearanceColumn->setSpacing(12);
    appearanceColumn->addWidget(sectionCaption(QStringLiteral("APPEARANCE"), appearance, 0));
    CardTexts sliderTexts;
    sliderTexts.title = qt(uitext::windowBackground());
    sliderTexts.subtitle = qt(uitext::adjustMiniWindowTransparency());
    opacity_ = new SettingCardSlider(sliderTexts, "circle.lefthalf.filled", rgb(0.6, 0.76, 0.98),
                                     model_->backgroundOpacity(), ImmersivePageModel::minimumOpacity,
                                     ImmersivePageModel::maximumOpacity,
                                     [](double value) { return qt(percentString(value)); }, appearance);
    connect(opacity_, &SettingCardSlider::valueEdited, this, [this](double value) { model_->setBackgroundOpacity(value); });
    appearanceColumn->addWidget(opacity_);
    column->addWidget(appearance);

    hotkeySection_ = new DimmableSection(host);
    auto* hotkeyColumn = new QVBoxLayout(hotkeySection_);
    hotkeyColumn->setContentsMargins(0, 0, 0, 0);
    hotkeyColumn->setSpacing(12);
    hotkeyColumn->addWidget(sectionCaption(QStringLiteral("HOTKEYS"), hotkeySection_, 0));
    hotkeyRow_ = makeRow(context, qt(uitext::miniWindow()), qt(uitext::movableMiniChatPanel()), "eye.fill",
                         model_->isHighlighted(), hotkeySection_);
    hotkeyRow_->onEnabledChanged = [this](bool on) { model_->setHotkeyEnabled(on); };
    hotkeyRow_->onKeyChanged = [this](const HotkeyConfig& chord) { model_->setHotkey(chord); };
    hotkeyColumn->addWidget(hotkeyRow_);
    column->addWidget(hotkeySection_);

    auto* capture = new QWidget(host);
    auto* captureColumn = new QVBoxLayout(capture);
    captureColumn->setContentsMargins(0, 0, 0, 0);
    captureColumn->setSpacing(12);
    captureColumn->addWidget(sectionCaption(QStringLiteral("CAPTURE"), capture, 0));
    autoSend_ = toggleCard(model_->autoSendScreenshot(), qt(uitext::autoSendScreenshots()),
                           qt(uitext::sendScreenshotsAutomatically()), "paperplane.circle.fill", rgb(0.45, 0.82, 0.63),
                           capture);
    connect(autoSend_, &SettingCardToggle::toggled, this, [this](bool on) { model_->setAutoSendScreenshot(on); });
    captureColumn->addWidget(autoSend_);
    column->addWidget(capture);
    column->addStretch(1);

    connect(model_.get(), &ImmersivePageModel::changed, this, &ImmersivePageView::refresh);
    refresh();
}

ImmersivePageView::~ImmersivePageView() = default;

void ImmersivePageView::refresh() {
    windowSwitch_->setOn(model_->smallWindowEnabled());
    opacity_->setValue(model_->backgroundOpacity());
    autoSend_->setOn(model_->autoSendScreenshot());
    hotkeyRow_->setHotkeyEnabled(model_->hotkeyEnabled());
    hotkeyRow_->setKey(model_->hotkey());
    hotkeySection_->setActive(model_->settings().hotkeysEnabled, true);
}

}  // namespace corvanta
