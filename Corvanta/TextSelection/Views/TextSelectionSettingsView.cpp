#include "TextSelection/Views/TextSelectionSettingsView.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "Foundation/QtText.h"
#include "Input/Views/HotkeyCardRow.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/BadgeTitleRow.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LanguageMenuButton.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "TextSelection/TextSelectionAction.h"
#include "TextSelection/Views/ToolEditorPainting.h"

namespace corvanta {

namespace {


QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

constexpr double kChipPaddingX = 10;
constexpr double kChipPaddingY = 4;
constexpr double kChipSpacing = 6;
constexpr int kChipMinimumCell = 84;
constexpr int kChipGap = 8;

QFont chipSymbolFont() { return avenirNextFont(12, QFont::Bold); }
QFont chipTitleFont() { return avenirNextFont(12, QFont::DemiBold); }

SettingCardToggle* toggleCard(bool on, const std::string& title, const std::optional<std::string>& subtitle,
                              const std::string& icon, const QColor& color, QWidget* parent) {
    CardTexts texts;
    texts.title = qt(title);
    if (subtitle) texts.subtitle = qt(*subtitle);
    return new SettingCardToggle(on, texts, icon, color, parent);
}

// A caption over a grid of chips (as many columns as fit at 84, 8 apart).
QWidget* chipBlock(const QString& caption, AdaptiveGridLayout** grid, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    QWidget* block = plainColumn(parent, &column, 8);
    auto* label = new ShrinkingLabel(caption, dashboardCaptionFont(), 0.85, block);
    label->setColor(&DashboardThemePalette::textSecondary);
    column->addWidget(label);
    auto* host = new QWidget(block);
    *grid = new AdaptiveGridLayout(kChipMinimumCell, kChipGap, host);
    column->addWidget(host);
    return block;
}

// The application's style, except that a menu taller than the screen scrolls.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Menu_Scrollable) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void clearChips(std::vector<ToolChip*>& chips) {
    for (ToolChip* chip : chips) delete chip;
    chips.clear();
}

}  // namespace

// ---- ToolChip -----------------------------------------------------------------------------------

ToolChip::ToolChip(QString title, std::optional<QString> symbol, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), symbol_(std::move(symbol)) {
    if (symbol_ && symbol_->isEmpty()) symbol_.reset();
    setToolTip(plainToolTip(title_));
    setAccessibleName(spokenName());
    setCheckable(true);
    makeKeyboardButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToolChip::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    setToolTip(plainToolTip(title_));
    nameForTools(*this, spokenName());
    updateGeometry();
    update();
}

void ToolChip::setContext(const QString& context) {
    context_ = context;
    nameForTools(*this, spokenName());
}

QString ToolChip::spokenName() const {
    return context_.isEmpty() ? title_ : title_ + QStringLiteral(" (") + context_ + QStringLiteral(")");
}

void ToolChip::setOn(bool on) {
    if (isChecked() != on) setChecked(on);
}

QSize ToolChip::sizeHint() const {
    const QFontMetricsF title(chipTitleFont());
    double width = 2 * kChipPaddingX + title.horizontalAdvance(title_);
    double height = title.height();
    if (symbol_) {
        const QFontMetricsF symbol(chipSymbolFont());
        width += symbol.horizontalAdvance(*symbol_) + kChipSpacing;
        height = std::max(height, symbol.height());
    }
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height + 2 * kChipPaddingY)));
}

QSize ToolChip::minimumSizeHint() const { return QSize(static_cast<int>(2 * kChipPaddingX) + 12, sizeHint().height()); }

void ToolChip::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isOn() ? palette.accent : QColor(Qt::white);
    fill.setAlphaF(isOn() ? 0.18f : 0.06f);
    painter.setBrush(fill);
    painter.setPen(QPen(isOn() ? palette.borderAccent : palette.borderSoft, 1));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    // Symbol and title side by side, centred; the title is cut at its end when the chip is narrow.
    const QColor ink = isOn() ? palette.textPrimary : palette.textMuted;
    const QRectF content = QRectF(rect()).adjusted(kChipPaddingX, 0, -kChipPaddingX, 0);
    const QFontMetricsF titleMetrics(chipTitleFont());
    double symbolWidth = 0;
    if (symbol_) symbolWidth = QFontMetricsF(chipSymbolFont()).horizontalAdvance(*symbol_) + kChipSpacing;
    const double titleRoom = std::max(0.0, content.width() - symbolWidth);
    const QString shown = titleMetrics.elidedText(title_, Qt::ElideRight, titleRoom);
    const double used = symbolWidth + titleMetrics.horizontalAdvance(shown);
    double x = content.left() + std::max(0.0, (content.width() - used) / 2);
    painter.setPen(ink);
    if (symbol_) {
        painter.setFont(chipSymbolFont());
        painter.drawText(QRectF(x, 0, symbolWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, *symbol_);
        x += symbolWidth;
    }
    painter.setFont(chipTitleFont());
    painter.drawText(QRectF(x, 0, content.right() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---- Scenario section ---------------------------------------------------------------------------

TextSelectionScenarioSection::TextSelectionScenarioSection(TextSelectionSettingsModel& model,
                                                           TextSelectionScenario scenario, QWidget* parent)
    : QWidget(parent), model_(model), scenario_(scenario) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    GlassCardBackground* card = glassCardColumn(this, &column, QMargins(16, 16, 16, 16), 18, 12);
    outer->addWidget(card);
    builtEnglish_ = model_.isEnglish();
    header_ = sectionCaption(qt(displayName(scenario_, builtEnglish_)), card, 0);
    column->addWidget(header_);
    customBlock_ = chipBlock(qt(uitext::customTools()), &customGrid_, card);
    column->addWidget(customBlock_);
    AdaptiveGridLayout* systemGrid = nullptr;
    systemBlock_ = chipBlock(qt(uitext::systemTools()), &systemGrid, card);
    column->addWidget(systemBlock_);

    const std::vector<TextSelectionPresetAction> offered = defaultPresetActions(scenario_);
    for (TextSelectionPresetAction action : offered) {
        auto* chip = new ToolChip(qt(defaultTitle(action, builtEnglish_)), std::nullopt, systemGrid->parentWidget());
        chip->setContext(qt(displayName(scenario_, builtEnglish_)));
        systemGrid->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, action] { model_.toggleSystemTool(scenario_, action); });
        systemChips_.push_back(chip);
    }
    systemBlock_->setVisible(!offered.empty());
    rebuildCustomChips();
    refresh();
}

void TextSelectionScenarioSection::rebuildCustomChips() {
    clearChips(customChips_);
    builtTools_ = model_.settings().textSelectionCustomTools;
    for (const TextSelectionToolboxItem& tool : builtTools_) {
        std::optional<QString> badge;
        if (const std::optional<std::string> text = tool.badgeText()) badge = qt(*text);
        auto* chip = new ToolChip(qt(TextSelectionSettingsModel::customToolChipTitle(tool, builtEnglish_)), badge,
                                  customGrid_->parentWidget());
        chip->setContext(qt(displayName(scenario_, builtEnglish_)));
        customGrid_->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, id = tool.id] { model_.toggleCustomTool(scenario_, id); });
        customChips_.push_back(chip);
    }
    customBlock_->setVisible(!builtTools_.empty());
}

void TextSelectionScenarioSection::refresh() {
    const bool english = model_.isEnglish();
    const std::vector<TextSelectionPresetAction> offered = defaultPresetActions(scenario_);
    if (english != builtEnglish_) {
        builtEnglish_ = english;
        header_->setText(qt(displayName(scenario_, english)));
        for (std::size_t index = 0; index < systemChips_.size() && index < offered.size(); ++index) {
            systemChips_[index]->setTitle(qt(defaultTitle(offered[index], english)));
            systemChips_[index]->setContext(qt(displayName(scenario_, english)));
        }
        rebuildCustomChips();
    } else if (builtTools_ != model_.settings().textSelectionCustomTools) {
        rebuildCustomChips();
    }
    for (std::size_t index = 0; index < systemChips_.size() && index < offered.size(); ++index) {
        systemChips_[index]->setOn(model_.isSystemToolEnabled(scenario_, offered[index]));
    }
    for (std::size_t index = 0; index < customChips_.size(); ++index) {
        customChips_[index]->setOn(model_.isCustomToolEnabled(scenario_, builtTools_[index].id));
    }
}

// ---- Page ---------------------------------------------------------------------------------------

TextSelectionSettingsView::TextSelectionSettingsView(const DashboardContext& context,
                                                     std::optional<HotkeyTarget> highlighted, int maxCustomTools,
                                                     QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<TextSelectionSettingsModel>(context.storage, *context.hotkeys, context.textSelection,
                                                          highlighted, maxCustomTools)),
      openToolManager_(context.openToolManager) {
    PageScroll* scroll = PageScroll::filling(*this, 24, QMargins(24, 24, 24, 24));
    QVBoxLayout* column = scroll->columnLayout();
    QWidget* host = scroll->column();
    const AppSettings& s = model_->settings();

    // The switches.
    QVBoxLayout* switches = nullptr;
    column->addWidget(plainColumn(host, &switches));
    enable_ = toggleCard(s.textSelectionEnabled, uitext::textSelection(), uitext::autoShowActionsAfterSelection(),
                         "text.magnifyingglass", rgb(0.55, 0.85, 0.75), host);
    connect(enable_, &SettingCardToggle::toggled, this, [this](bool on) { model_->setEnabled(on); });
    switches->addWidget(enable_);
    autoCopy_ = toggleCard(s.textSelectionAutoCopyEnabled, uitext::autoCopyResponse(),
                           uitext::copyResponseTextToClipboard(), "doc.on.doc", rgb(0.6, 0.75, 0.96), host);
    connect(autoCopy_, &SettingCardToggle::toggled, this, [this](bool on) { model_->setAutoCopyEnabled(on); });
    switches->addWidget(autoCopy_);

    // Appearance.
    QVBoxLayout* appearance = nullptr;
    QWidget* appearanceBlock = plainColumn(host, &appearance);
    appearance->addWidget(sectionCaption(QStringLiteral("APPEARANCE"), appearanceBlock, 0));
    CardTexts opacityTexts;
    opacityTexts.title = qt(uitext::toolboxOpacity());
    opacityTexts.subtitle = qt(uitext::adjustSelectionToolboxTransparency());
    opacity_ = new SettingCardSlider(opacityTexts, "circle.lefthalf.filled", rgb(0.6, 0.78, 0.96),
                                     s.textSelectionPanelOpacity, TextSelectionSettingsModel::minimumOpacity,
                                     TextSelectionSettingsModel::maximumOpacity,
                                     [](double value) { return qt(TextSelectionSettingsModel::opacityText(value)); },
                                     appearanceBlock);
    connect(opacity_, &SettingCardSlider::valueEdited, this, [this](double value) { model_->setPanelOpacity(value); });
    appearance->addWidget(opacity_);
    column->addWidget(appearanceBlock);

    // Behaviour.
    QVBoxLayout* behavior = nullptr;
    QWidget* behaviorBlock = plainColumn(host, &behavior);
    behavior->addWidget(sectionCaption(QStringLiteral("BEHAVIOR"), behaviorBlock, 0));
    autoDismiss_ = toggleCard(s.textSelectionAutoDismissEnabled, uitext::autoClose(),
                              uitext::dismissToolboxAfterInactivity(), "timer", rgb(0.92, 0.72, 0.42), behaviorBlock);
    connect(autoDismiss_, &SettingCardToggle::toggled, this, [this](bool on) { model_->setAutoDismissEnabled(on); });
    behavior->addWidget(autoDismiss_);
    CardTexts delayTexts;
    delayTexts.title = qt(uitext::autoCloseDelay());
    delay_ = new SettingCardSlider(
        delayTexts, "hourglass", rgb(0.86, 0.68, 0.38), s.textSelectionAutoDismissSeconds,
        TextSelectionSettingsModel::minimumDismissSeconds, TextSelectionSettingsModel::maximumDismissSeconds,
        [this](double value) { return qt(TextSelectionSettingsModel::dismissSecondsText(value, model_->isEnglish())); },
        behaviorBlock);
    connect(delay_, &SettingCardSlider::valueEdited, this, [this](double value) { model_->setAutoDismissSeconds(value); });
    behavior->addWidget(delay_);
    column->addWidget(behaviorBlock);

    // Translation.
    QVBoxLayout* translation = nullptr;
    QWidget* translationBlock = plainColumn(host, &translation);
    translation->addWidget(sectionCaption(QStringLiteral("TRANSLATION"), translationBlock, 0));
    QVBoxLayout* translationColumn = nullptr;
    GlassCardBackground* translationCard = glassCardColumn(translationBlock, &translationColumn);
    translationColumn->addWidget(new BadgeTitleRow("character.book.closed", rgb(0.78, 0.72, 0.94),
                                                   qt(uitext::translateTo()), qt(uitext::defaultToSystemLanguage()), 36,
                                                   translationCard));
    translation_ = new LanguageMenuButton(translationCard);
    translation_->setAccessibleName(qt(uitext::translateTo()));
    translationMenu_ = new QMenu(translation_);
    translationMenu_->setAttribute(Qt::WA_WindowPropagation);  // the popup takes the dashboard's palette
    // The list of languages is long: it scrolls rather than spreading over columns.
    auto* scrolling = new ScrollingMenuStyle;
    scrolling->setParent(translationMenu_);
    translationMenu_->setStyle(scrolling);
    translation_->setMenu(translationMenu_);
    connect(translationMenu_, &QMenu::aboutToShow, this, &TextSelectionSettingsView::fillTranslationMenu);
    translationColumn->addWidget(translation_, 0, Qt::AlignLeft);
    translation->addWidget(translationCard);
    column->addWidget(translationBlock);

    // Shortcut: dimmed while every hotkey is paused, still editable.
    hotkeySection_ = new DimmableSection(host);
    auto* shortcut = new QVBoxLayout(hotkeySection_);
    shortcut->setContentsMargins(0, 0, 0, 0);
    shortcut->setSpacing(12);
    shortcut->addWidget(sectionCaption(QStringLiteral("SHORTCUT"), hotkeySection_, 0));
    HotkeyCardRow::Content row;
    row.title = qt(uitext::textSelectionToggle());
    row.subtitle = qt(uitext::enableDisableSelectionActions());
    row.icon = "text.magnifyingglass";
    row.isHighlighted = model_->isHotkeyHighlighted();
    if (row.isHighlighted) row.highlightText = qt(uitext::updated());
    row.allowModifiersOnly = false;
    hotkeyRow_ = new HotkeyCardRow(std::move(row), *context.loop, *context.keyboardState, context.hotkeys, nullptr,
                                   hotkeySection_);
    hotkeyRow_->onEnabledChanged = [this](bool on) { model_->setHotkeyEnabled(on); };
    hotkeyRow_->onKeyChanged = [this](const HotkeyConfig& chord) { model_->setHotkey(chord); };
    shortcut->addWidget(hotkeyRow_);
    column->addWidget(hotkeySection_);

    // Tools: the manager card, then one section per scenario.
    QVBoxLayout* tools = nullptr;
    QWidget* toolsBlock = plainColumn(host, &tools, 16);
    tools->addWidget(sectionHeading(qt(uitext::toolbox()), qt(uitext::addToolsOnce()), toolsBlock));
    auto* manager = new GlassCardBackground(18, false, toolsBlock);
    auto* managerRow = new QHBoxLayout(manager);
    managerRow->setContentsMargins(14, 14, 14, 14);
    managerRow->setSpacing(12);
    managerRow->addWidget(
        sectionHeading(qt(uitext::customTools()), qt(uitext::createAndEditToolDefinitions()), manager), 1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(8);
    count_ = new ShrinkingLabel({}, dashboardCaptionFont(), 1.0, manager);
    count_->setColor(&DashboardThemePalette::textMuted);
    trailing->addWidget(count_, 0, Qt::AlignRight);
    manage_ = new PillButton(qt(uitext::manageTools()), outlinedPillLook(QStringLiteral("slider.horizontal.3")), manager);
    connect(manage_, &QAbstractButton::clicked, this, [this] {
        if (openToolManager_) openToolManager_();
    });
    trailing->addWidget(manage_, 0, Qt::AlignRight);
    managerRow->addLayout(trailing);
    tools->addWidget(manager);
    for (TextSelectionScenario scenario : kAllTextSelectionScenarios) {
        auto* section = new TextSelectionScenarioSection(*model_, scenario, toolsBlock);
        tools->addWidget(section);
        sections_.push_back(section);
    }
    column->addWidget(toolsBlock);
    column->addStretch(1);

    connect(model_.get(), &TextSelectionSettingsModel::changed, this, &TextSelectionSettingsView::refresh);
    refresh();
}

TextSelectionSettingsView::~TextSelectionSettingsView() = default;

void TextSelectionSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) model_->normalizeStoredConfigs();
}

void TextSelectionSettingsView::fillTranslationMenu() {
    translationMenu_->clear();
    translationMenu_->addAction(qt(TextSelectionSettingsModel::systemLanguageLabel()), this, [this] {
        model_->setTranslateTarget(std::string(TextSelectionSettingsModel::systemTarget));
    });
    translationMenu_->addSeparator();
    for (const TranslationLanguageOption& option : model_->translationOptions()) {
        translationMenu_->addAction(qt(option.displayName), this, [this, id = option.id] { model_->setTranslateTarget(id); });
    }
}

void TextSelectionSettingsView::refresh() {
    const AppSettings& s = model_->settings();
    enable_->setOn(s.textSelectionEnabled);
    autoCopy_->setOn(s.textSelectionAutoCopyEnabled);
    autoCopy_->setVisible(s.textSelectionEnabled);
    opacity_->setValue(s.textSelectionPanelOpacity);
    autoDismiss_->setOn(s.textSelectionAutoDismissEnabled);
    delay_->setValue(s.textSelectionAutoDismissSeconds);
    delay_->setVisible(s.textSelectionAutoDismissEnabled);
    translation_->setLabel(qt(model_->translateTargetLabel()));
    hotkeyRow_->setHotkeyEnabled(model_->hotkeyEnabled());
    hotkeyRow_->setKey(model_->hotkey());
    hotkeySection_->setActive(s.hotkeysEnabled, true);
    count_->setText(qt(model_->customToolCountText()));
    for (TextSelectionScenarioSection* section : sections_) section->refresh();
}

}  // namespace corvanta
