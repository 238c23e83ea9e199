#include "Input/Views/HotkeyRecorderField.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

#include "Foundation/GuiKit.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"
#include "Platform/KeyboardState.h"

namespace corvanta {

namespace {

constexpr double kGlowMargin = 8;      // room for the recording glow around the field
constexpr double kPaddingX = 12;
constexpr double kPaddingY = 6;
constexpr double kCornerRadius = 8;
constexpr double kSpacing = 6;
constexpr double kSymbolSize = 10;
constexpr double kMessageWidth = 190;  // the instruction wraps to at most two lines of this width
constexpr int kMessageLines = 2;

const QFont& chordFont() {
    static const QFont font = withWeight(dashboardMonoFont(), QFont::Bold);
    return font;
}

const QFont& messageFont() {
    static const QFont font = dashboardMonoFont();
    return font;
}

// The stored modifier bits of the modifiers a key event reports (Ctrl is Command, Alt Option,
// Super Control).
std::uint64_t storedFromQt(Qt::KeyboardModifiers modifiers) {
    Modifiers held;
    if (modifiers & Qt::ShiftModifier) held = held | Modifier::shift;
    if (modifiers & Qt::ControlModifier) held = held | Modifier::ctrl;
    if (modifiers & Qt::AltModifier) held = held | Modifier::alt;
    if (modifiers & Qt::MetaModifier) held = held | Modifier::super;
    return storedFromModifiers(held);
}

bool isEmpty(const HotkeyConfig& chord) {
    return chord.keyCode == 0 && (chord.modifiers & hotkey_modifier::relevantMask) == 0;
}

// The "recording" symbol's glyph at the symbol size.
const QFont& symbolFont() {
    static const QFont font = [] {
        QFont glyphs;
        glyphs.setFamilies({QStringLiteral("DejaVu Sans")});
        glyphs.setPixelSize(static_cast<int>(kSymbolSize));
        return glyphs;
    }();
    return font;
}

}  // namespace

HotkeyRecorderField::HotkeyRecorderField(MainLoop& loop, KeyboardState& keyboard, HotkeyManager* hotkeys,
                                         QWidget* parent)
    : QWidget(parent), loop_(loop), hotkeys_(hotkeys), recorder_(loop, keyboard) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A button to the keyboard and to assistive tools, named by what it shows: Tab reaches it,
    // Space, Return and Enter press it like a click. While it records, the application filter
    // takes every key first, so those keys are recorded like any other.
    exposeAsButton(
        *this,
        [this] {
            bool isChord = true;
            return labelText(&isChord);
        },
        [this] { setRecording(!recording_); });
    showFocusRing(*this, [this] {
        QPainterPath ring;
        const QRectF box = QRectF(rect()).adjusted(kGlowMargin - 2, kGlowMargin - 2, 2 - kGlowMargin, 2 - kGlowMargin);
        ring.addRoundedRect(box, kCornerRadius + 2, kCornerRadius + 2);
        return ring;
    });
    recorder_.onCommit = [this](const HotkeyConfig& chord) { return acceptCommit(chord); };
    recorder_.onPreview = [this](const std::optional<HotkeyConfig>& preview) {
        if (!recording_) return;
        loop_.post([field = QPointer<HotkeyRecorderField>(this), preview] {
            if (field) field->showPreview(preview);
        });
    };
    recorder_.onRefused = [this] {
        refused_ = true;
        update();
    };
}

HotkeyRecorderField::~HotkeyRecorderField() {
    // A field destroyed while recording gives the keyboard and the hotkeys back.
    endRecording();
}

void HotkeyRecorderField::setKey(const HotkeyConfig& key) {
    if (key == key_) return;
    key_ = key;
    refreshSize();
}

bool HotkeyRecorderField::acceptCommit(const HotkeyConfig& chord) {
    if (!recording_) return false;
    // The chord is written and the recording ends after the recorder has cleared its own state.
    loop_.post([field = QPointer<HotkeyRecorderField>(this), chord] {
        if (!field) return;
        field->key_ = chord;
        field->setRecording(false);
        if (field->onKeyRecorded) field->onKeyRecorded(chord);
    });
    return true;
}

void HotkeyRecorderField::showPreview(const std::optional<HotkeyConfig>& preview) {
    preview_ = preview;
    refreshSize();
}

void HotkeyRecorderField::setRecording(bool recording) {
    if (recording == recording_) {
        if (!recording) return;
    }
    recording_ = recording;
    refused_ = false;
    preview_.reset();
    if (recording) {
        if (hotkeys_ != nullptr && !pause_.active()) pause_ = hotkeys_->pause();
        qApp->installEventFilter(this);
        recorder_.start();
    } else {
        endRecording();
    }
    refreshSize();
}

void HotkeyRecorderField::endRecording() {
    recording_ = false;
    recorder_.stop();
    if (qApp != nullptr) qApp->removeEventFilter(this);
    pause_.release();
}

void HotkeyRecorderField::refreshSize() {
    updateGeometry();
    adjustSize();
    update();
}

QString HotkeyRecorderField::labelText(bool* isChord) const {
    *isChord = true;
    if (!recording_) return QString::fromStdString(key_.displayString());
    if (!refused_ && preview_ && !isEmpty(*preview_)) return QString::fromStdString(preview_->displayString());
    *isChord = false;
    return QString::fromStdString(refused_ ? uitext::keyCannotBeUsedInHotkey() : uitext::holdAllKeysThenRelease());
}

QSize HotkeyRecorderField::sizeHint() const {
    bool isChord = true;
    const QString text = labelText(&isChord);
    double textWidth = 0;
    double textHeight = 0;
    if (isChord) {
        const QFontMetricsF metrics(chordFont());
        textWidth = metrics.horizontalAdvance(text);
        textHeight = metrics.height();
    } else {
        const QFontMetricsF metrics(messageFont());
        const QStringList lines = wrappedLines(text, messageFont(), kMessageWidth, kMessageLines);
        for (const QString& line : lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
        textHeight = metrics.height() * static_cast<double>(std::max<qsizetype>(1, lines.size()));
    }
    double contentWidth = textWidth;
    if (recording_) contentWidth += kSymbolSize + kSpacing;
    const double width = std::ceil(contentWidth + 2 * kPaddingX + 2 * kGlowMargin);
    const double height = std::ceil(std::max(textHeight, kSymbolSize) + 2 * kPaddingY + 2 * kGlowMargin);
    return {static_cast<int>(width), static_cast<int>(height)};
}

void HotkeyRecorderField::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    const bool disabled = !isEnabled();
    QImage layer;
    QPainter widgetPainter(this);
    // A disabled field is drawn greyed: into a layer first, then desaturated at half opacity.
    if (disabled) {
        layer = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(devicePixelRatioF());
        layer.fill(Qt::transparent);
    }
    QPainter layerPainter;
    if (disabled) layerPainter.begin(&layer);
    QPainter& painter = disabled ? layerPainter : widgetPainter;
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box = QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    if (recording_) ShadowCache::shared().paint(painter, box, kCornerRadius, {withOpacity(palette.accent, 0.4), 8, {}});
    // Half a pixel in, so the 1-pixel border covers whole pixels.
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, recording_ ? withOpacity(palette.accent, 0.15) : palette.cardTint);
    const QColor border = recording_ ? withOpacity(palette.accent, 0.8)
                          : hovering_ ? palette.borderStrong
                                      : palette.borderSoft;
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const QRectF content = box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    double x = content.left();
    if (recording_) {
        painter.setFont(symbolFont());
        painter.setPen(palette.accent);
        painter.drawText(QRectF(x, content.top(), kSymbolSize, content.height()), Qt::AlignCenter,
                         symbolGlyph("record.circle"));
        x += kSymbolSize + kSpacing;
    }
    bool isChord = true;
    const QString text = labelText(&isChord);
    const QRectF textBox(x, content.top(), std::max(0.0, content.right() - x), content.height());
    if (isChord) {
        painter.setFont(chordFont());
        painter.setPen(recording_ ? palette.accent : palette.textPrimary);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter.setFont(messageFont());
        painter.setPen(refused_ ? palette.danger : palette.accent);
        const QStringList lines = wrappedLines(text, messageFont(), kMessageWidth, kMessageLines);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, lines.join(QLatin1Char('\n')));
    }

    if (disabled) {
        layerPainter.end();
        widgetPainter.setOpacity(0.5);
        widgetPainter.drawImage(QPointF(0, 0), desaturated(layer));
    }
}

void HotkeyRecorderField::mousePressEvent(QMouseEvent* event) {
    pressedInside_ = event->button() == Qt::LeftButton;
    event->accept();
}

void HotkeyRecorderField::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressedInside_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressedInside_ = false;
    event->accept();
    // Only a click starts or stops a recording.
    if (click) setRecording(!recording_);
}

void HotkeyRecorderField::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void HotkeyRecorderField::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void HotkeyRecorderField::hideEvent(QHideEvent*) { setRecording(false); }

void HotkeyRecorderField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setRecording(false);
    QWidget::changeEvent(event);
}

bool HotkeyRecorderField::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed, so no shortcut fires; the key press that follows is eaten below.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) refused_ = false;
            recorder_.keyPressed(key->nativeScanCode(), storedFromQt(key->modifiers()));
            update();
            return true;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            recorder_.keyReleased(key->nativeScanCode(), key->isAutoRepeat());
            return true;
        }
        default: return QWidget::eventFilter(watched, event);
    }
}

}  // namespace corvanta
