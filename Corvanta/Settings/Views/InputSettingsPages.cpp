#include "Settings/Views/InputSettingsPages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "Dashboard/SettingsChangeRelay.h"
#include "Foundation/QtText.h"
#include "Input/Views/HotkeyCardRow.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/SettingCards.h"
#include "Localization/UIText.h"
#include "Platform/SettingsPaneOpener.h"
#include "Platform/SystemDictation.h"
#include "Settings/Views/TriggerWordViews.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {


QString inline2(std::string_view english, std::string_view chinese) {
    return qt(uitext::resolve(english, chinese, uitext::currentLanguage()));
}

// Seconds with at most one fraction digit, read in the user's locale or plain C notation.
NumberFormatter secondsFormatter() {
    NumberFormatter formatter = NumberFormatter::decimal(1);
    formatter.parse = [](const QString& text) -> std::optional<double> {
        bool ok = false;
        double value = QLocale().toDouble(text.trimmed(), &ok);
        if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok || std::isnan(value)) return std::nullopt;
        return value;
    };
    return formatter;
}

CardTexts toggleTexts(const std::string& title, const std::string& subtitle) {
    CardTexts texts;
    texts.title = qt(title);
    texts.subtitle = qt(subtitle);
    return texts;
}

// A painted capsule: the dictation badge (status colour at 0.2 behind its text) or the gradient
// button that opens the desktop's dictation settings.
class StatusCapsule : public QWidget {
public:
    enum class Style { badge, gradientButton };
    StatusCapsule(Style style, QWidget* parent) : QWidget(parent), style_(style) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (style_ == Style::gradientButton) {
            setCursor(Qt::PointingHandCursor);
            exposeAsButton(*this, [this] { return text_; }, [this] {
                if (onClick) onClick();
            });
        } else {
            exposeAsText(*this, [this] { return text_; });
        }
    }
    std::function<void()> onClick;
    void setText(const QString& text) {
        text_ = text;
        updateGeometry();
        update();
    }
    void setColor(PaletteColor color) {
        color_ = color;
        update();
    }
    QString text() const { return text_; }
    QColor color() const { return currentPalette().*color_; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        const double padX = style_ == Style::badge ? 10 : 14;
        const double padY = style_ == Style::badge ? 4 : 6;
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * padX)) + 2,
                static_cast<int>(std::ceil(metrics.height() + 2 * padY)) + 2};
    }

protected:
    QFont font() const { return withWeight(dashboardCaptionFont(), QFont::Bold); }
    void paintEvent(QPaintEvent* /*event*/) override {
        const DashboardThemePalette& palette = currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (style_ == Style::badge) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(palette.*color_, 0.2));
            painter.drawRoundedRect(shape, 8, 8);
            painter.setPen(palette.*color_);
        } else {
            QLinearGradient fill(shape.topLeft(), shape.topRight());
            fill.setColorAt(0, palette.accent);
            fill.setColorAt(1, palette.accentSoft);
            const double radius = shape.height() / 2;
            painter.setBrush(fill);
            painter.setPen(QPen(withOpacity(Qt::white, 0.45), 1));
            painter.drawRoundedRect(shape, radius, radius);
            painter.setPen(Qt::white);
        }
        painter.setFont(font());
        painter.drawText(shape, Qt::AlignCenter, text_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onClick && rect().contains(event->position().toPoint())) onClick();
    }

private:
    Style style_;
    QString text_;
    PaletteColor color_ = &DashboardThemePalette::textMuted;
};

}  // namespace

// ---- Page frame -------------------------------------------------------------------------------

SettingsPageScroll::SettingsPageScroll(QWidget* parent) : PageScroll(20, QMargins(24, 24, 24, 24), parent) {}

void SettingsPageScroll::finish() { columnLayout()->addStretch(1); }

// ---- Dictation status -------------------------------------------------------------------------

DictationStatusCard::DictationStatusCard(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCardBackground(18, false, this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new ShrinkingLabel(qt(uitext::appleDictation()), dashboardTitleFont(), 0.85, card));
    texts->addWidget(new WrappedLabel(qt(uitext::systemSettingsKeyboardDictation()), dashboardCaptionFont(), 0, card));
    row->addLayout(texts, 1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(8);
    auto* badge = new StatusCapsule(StatusCapsule::Style::badge, card);
    auto* button = new StatusCapsule(StatusCapsule::Style::gradientButton, card);
    button->setText(qt(uitext::openDictationSettings()));
    button->onClick = [this] { emit openSettingsClicked(); };
    trailing->addWidget(badge, 0, Qt::AlignRight);
    trailing->addWidget(button, 0, Qt::AlignRight);
    row->addLayout(trailing);
    badge_ = badge;
    button_ = button;
    setStatus(std::nullopt);
}

void DictationStatusCard::setStatus(std::optional<bool> enabled) {
    status_ = enabled;
    auto* badge = static_cast<StatusCapsule*>(badge_);
    if (!enabled) {
        badge->setText(qt(uitext::unknown()));
        badge->setColor(&DashboardThemePalette::textMuted);
    } else if (*enabled) {
        badge->setText(qt(uitext::enabled()));
        badge->setColor(&DashboardThemePalette::success);
    } else {
        badge->setText(qt(uitext::disabled()));
        badge->setColor(&DashboardThemePalette::danger);
    }
    button_->setVisible(enabled != true);
}

QString DictationStatusCard::badgeText() const { return static_cast<StatusCapsule*>(badge_)->text(); }
QColor DictationStatusCard::badgeColor() const { return static_cast<StatusCapsule*>(badge_)->color(); }

// ---- Pages ------------------------------------------------------------------------------------

InputSettingsPage::InputSettingsPage(Kind kind, const DashboardContext& context,
                                     std::optional<HotkeyTarget> highlightedHotkey, QWidget* parent)
    : SettingsPageScroll(parent), kind_(kind), context_(context),
      bindings_(*context.storage, *context.hotkeys, context.gateway) {
    addHeader();
    if (kind_ == Kind::voiceDictation) addDictationRequirements();
    addHotkeyRow(highlightedHotkey);
    if (kind_ == Kind::voiceDictation) {
        addDictationSettings();
    } else {
        if (kind_ == Kind::voiceInput) addTimeoutField();
        addTriggerCard();
    }
    refresh();
    finish();
    if (context.changes) changes_ = context.changes->subscribe([this] { refresh(); });
}

InputSettingsPage::~InputSettingsPage() = default;

HotkeyTarget InputSettingsPage::target() const {
    switch (kind_) {
        case Kind::textInput: return HotkeyTarget::textInput;
        case Kind::voiceInput: return HotkeyTarget::voiceInput;
        case Kind::voiceDictation: return HotkeyTarget::voiceDictation;
    }
    return HotkeyTarget::textInput;
}

void InputSettingsPage::addHeader() {
    VoiceHeaderCard* header = nullptr;
    switch (kind_) {
        case Kind::textInput:
            header = new VoiceHeaderCard("keyboard", &DashboardThemePalette::accent, qt(uitext::textInput()),
                                         qt(uitext::toggleToListenSend()));
            break;
        case Kind::voiceInput:
            header = new VoiceHeaderCard("mic.fill", &DashboardThemePalette::accent, qt(uitext::voiceInput()),
                                         qt(uitext::pressToStartStop()));
            break;
        case Kind::voiceDictation:
            header = new VoiceHeaderCard("waveform", &DashboardThemePalette::accentSoft, qt(uitext::voiceDictation()),
                                         qt(uitext::insertSpeechOptionalAI()));
            break;
    }
    columnLayout()->addWidget(header);
}

void InputSettingsPage::addHotkeyRow(std::optional<HotkeyTarget> highlightedHotkey) {
    HotkeyCardRow::Content content;
    content.title = inline2("Hotkey", "快捷键");
    switch (kind_) {
        case Kind::textInput:
            content.subtitle = qt(uitext::toggleToListenSend());
            content.icon = "keyboard";
            break;
        case Kind::voiceInput:
            content.subtitle = inline2("Start/stop voice input", "开始/停止语音输入");
            content.icon = "mic.fill";
            content.allowModifiersOnly = true;
            break;
        case Kind::voiceDictation:
            content.subtitle = inline2("Start/stop dictation", "开始/停止听写");
            content.icon = "waveform";
            content.allowModifiersOnly = true;
            break;
    }
    const HotkeyTarget row = target();
    content.isHighlighted = isHighlightedRow(highlightedHotkey, row);
    if (const auto badge = hotkeyHighlightText(highlightedHotkey, row)) content.highlightText = qt(*badge);
    hotkeyRow_ = new HotkeyCardRow(std::move(content), *context_.loop, *context_.keyboardState, context_.hotkeys);
    hotkeyRow_->setHotkeyEnabled(bindings_.hotkeys().isEnabled(row));
    hotkeyRow_->setKey(bindings_.hotkeys().chord(row));
    hotkeyRow_->onEnabledChanged = [this, row](bool enabled) { bindings_.hotkeys().setEnabled(row, enabled); };
    hotkeyRow_->onKeyChanged = [this, row](const HotkeyConfig& chord) { bindings_.hotkeys().setChord(row, chord); };
    columnLayout()->addWidget(hotkeyRow_);
}

void InputSettingsPage::addTimeoutField() {
    const SilenceTimeout which =
        kind_ == Kind::voiceInput ? SilenceTimeout::voiceInput : SilenceTimeout::voiceDictation;
    timeout_ = new SettingCardNumberField(toggleTexts(uitext::voiceSilenceTimeout(), uitext::autoStopAfterXs()), "timer",
                                         &DashboardThemePalette::accentSoft, QStringLiteral("1"),
                                         bindings_.silenceTimeout(which), secondsFormatter(),
                                         qt(uitext::secondsSuffix()), 72);
    connect(timeout_, &SettingCardNumberField::valueEdited, this, [this, which](double seconds) {
        bindings_.setSilenceTimeout(which, seconds);
        timeout_->setValue(bindings_.silenceTimeout(which));  // show the clamped value
    });
    columnLayout()->addWidget(timeout_);
}

void InputSettingsPage::addTriggerCard() {
    const bool text = kind_ == Kind::textInput;
    triggers_ = new SystemWakeWordsCard(TriggerCardTexts::current(), bindings_,
                                        text ? TriggerList::textInputImage : TriggerList::voiceInputImage,
                                        text ? TriggerList::textInputEdit : TriggerList::voiceInputEdit);
    columnLayout()->addWidget(triggers_);
}

void InputSettingsPage::addDictationRequirements() {
    // Requirements: the desktop's dictation switch.
    auto* requirements = new QWidget;
    auto* group = new QVBoxLayout(requirements);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(10);
    auto* heading = new ShrinkingLabel(qt(uitext::dictationRequirements()), dashboardSectionLabelFont(), 1, requirements);
    heading->setColor(&DashboardThemePalette::accentSoft);
    group->addWidget(heading);
    group->addWidget(new WrappedLabel(qt(uitext::enableAppleDictationToUse()), dashboardCaptionFont(), 0, requirements));
    status_ = new DictationStatusCard(requirements);
    connect(status_, &DictationStatusCard::openSettingsClicked, this, [this] {
        if (context_.paneOpener) context_.paneOpener->openDictationSettings();
    });
    group->addWidget(status_);
    columnLayout()->addWidget(requirements);
}

void InputSettingsPage::addDictationSettings() {
    const AppSettings& settings = bindings_.settings();

    CardTexts fnTexts = toggleTexts(uitext::holdFnToDictate(), uitext::longPressFnToStart());
    fn_ = new SettingCardToggle(settings.voiceDictationFnLongPressEnabled, fnTexts, "hand.tap.fill", &DashboardThemePalette::accent);
    connect(fn_, &SettingCardToggle::toggled, this, [this](bool on) { bindings_.setFnLongPressEnabled(on); });
    columnLayout()->addWidget(fn_);
    addTimeoutField();

    // Preference card.
    auto* preferenceCard = new GlassCardBackground(18, false);
    auto* preferenceColumn = new QVBoxLayout(preferenceCard);
    preferenceColumn->setContentsMargins(16, 14, 16, 14);
    preferenceColumn->setSpacing(10);
    preferenceColumn->addWidget(new ShrinkingLabel(qt(uitext::dictationPreference()), dashboardTitleFont(), 0.85,
                                                   preferenceCard));
    preference_ = new SegmentedControl({qt(uitext::speed()), qt(uitext::quality())}, preferenceCard);
    preference_->setFixedWidth(220);
    preference_->setAccessibleName(qt(uitext::dictationPreference()));
    preference_->setCurrentIndex(bindings_.preference() == DictationModelPreference::quality ? 1 : 0);
    connect(preference_, &SegmentedControl::selectionChanged, this, [this](int index) {
        bindings_.setPreference(index == 1 ? DictationModelPreference::quality : DictationModelPreference::speed);
    });
    preferenceColumn->addWidget(preference_);
    columnLayout()->addWidget(preferenceCard);

    // Processing group.
    auto* processing = new QWidget;
    auto* processingColumn = new QVBoxLayout(processing);
    processingColumn->setContentsMargins(0, 0, 0, 0);
    processingColumn->setSpacing(10);
    auto* processingHeading =
        new ShrinkingLabel(qt(uitext::dictationProcessing()), dashboardSectionLabelFont(), 1, processing);
    processingHeading->setColor(&DashboardThemePalette::accentSoft);
    processingColumn->addWidget(processingHeading);
    processingColumn->addWidget(
        new WrappedLabel(qt(uitext::chooseHowTheTranscriptIsRefined()), dashboardCaptionFont(), 0, processing));
    auto* grid = new AdaptiveGrid(280, 12, processing);
    // The cards' shadows spread over the gaps, so their surfaces and subtitles get the cells' width.
    grid->setCellsHoldContents(true);
    correct_ = new SettingCardToggle(settings.voiceDictationCorrectionEnabled,
                                     toggleTexts(uitext::correct(), uitext::fixTranscriptErrors()),
                                     "checkmark.seal.fill", &DashboardThemePalette::accentSoft);
    format_ = new SettingCardToggle(settings.voiceDictationFormattingEnabled,
                                    toggleTexts(uitext::format(), uitext::improvePunctuationAndLayout()),
                                    "text.alignleft", &DashboardThemePalette::accent);
    polish_ = new SettingCardToggle(settings.voiceDictationPolishEnabled,
                                    toggleTexts(uitext::polish(), uitext::polishWordingWithoutChangingMeaning()),
                                    "sparkles", &DashboardThemePalette::accentPurple);
    grid->setItems({correct_, format_, polish_});
    connect(correct_, &SettingCardToggle::toggled, this, [this](bool on) { bindings_.setCorrectionEnabled(on); });
    connect(format_, &SettingCardToggle::toggled, this, [this](bool on) { bindings_.setFormattingEnabled(on); });
    connect(polish_, &SettingCardToggle::toggled, this, [this](bool on) { bindings_.setPolishEnabled(on); });
    processingColumn->addWidget(grid);
    auto* note = new WrappedLabel(qt(uitext::correctionAndPolishAreMutuallyExclusive()), dashboardCaptionFont(), 0,
                                  processing);
    note->setColor(&DashboardThemePalette::textMuted);
    processingColumn->addWidget(note);
    columnLayout()->addWidget(processing);
}

void InputSettingsPage::refresh() {
    const AppSettings& settings = bindings_.settings();
    const HotkeyTarget row = target();
    if (hotkeyRow_ != nullptr) {
        hotkeyRow_->setHotkeyEnabled(bindings_.hotkeys().isEnabled(row));
        if (!(hotkeyRow_->key() == bindings_.hotkeys().chord(row))) hotkeyRow_->setKey(bindings_.hotkeys().chord(row));
    }
    if (timeout_ != nullptr) {
        timeout_->setValue(kind_ == Kind::voiceInput ? settings.voiceInputSilenceTimeoutSeconds
                                                     : settings.voiceDictationSilenceTimeoutSeconds);
    }
    if (triggers_ != nullptr) triggers_->refresh();
    if (status_ != nullptr) {
        status_->setStatus(context_.systemDictation ? context_.systemDictation->isEnabled() : std::nullopt);
    }
    if (fn_ != nullptr) fn_->setOn(settings.voiceDictationFnLongPressEnabled);
    if (preference_ != nullptr) {
        const QSignalBlocker block(preference_);
        preference_->setCurrentIndex(bindings_.preference() == DictationModelPreference::quality ? 1 : 0);
    }
    if (correct_ != nullptr) {
        correct_->setOn(settings.voiceDictationCorrectionEnabled);
        format_->setOn(settings.voiceDictationFormattingEnabled);
        polish_->setOn(settings.voiceDictationPolishEnabled);
    }
}

}  // namespace corvanta
