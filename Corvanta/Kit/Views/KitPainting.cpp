#include "Kit/Views/KitPainting.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/GuiKit.h"
#include "Kit/Views/KitAccessibility.h"

namespace corvanta {

double steadySeconds() {
    static const QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

namespace {

// The restyle step of one widget, a child object of it so that it goes with the widget.
class LookHook final : public QObject {
public:
    LookHook(QWidget& widget, std::function<void()> apply) : QObject(&widget), apply_(std::move(apply)) {
        setObjectName(QString::fromLatin1(kName));
    }
    void apply() const { apply_(); }

    static constexpr const char* kName = "corvanta-look-hook";

private:
    std::function<void()> apply_;
};

}  // namespace

void followLook(QWidget& widget, std::function<void()> apply) {
    apply();
    new LookHook(widget, std::move(apply));
}

void restyleInPlace(QWidget& root) {
    for (QObject* object : root.findChildren<QObject*>(QString::fromLatin1(LookHook::kName))) {
        if (const auto* hook = dynamic_cast<const LookHook*>(object)) hook->apply();
    }
    root.update();
}

namespace {
constexpr const char* kBuiltForLook = "corvantaBuiltForLook";
}  // namespace

void markBuiltForLook(QWidget& page) { page.setProperty(kBuiltForLook, true); }

bool isBuiltForLook(const QWidget& page) { return page.property(kBuiltForLook).toBool(); }

QLabel* colouredLabel(const QString& text, const QFont& font, const TextColor& color, QWidget* parent,
                      Qt::TextFormat format) {
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    label->setText(text);
    label->setFont(font);
    const auto applyColor = [label, color] {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, resolved(color));
        label->setPalette(colours);
    };
    if (std::holds_alternative<PaletteColor>(color)) {
        followLook(*label, applyColor);
    } else {
        applyColor();
    }
    return label;
}

QLabel* wrappingColouredLabel(const QString& text, const QFont& font, const TextColor& color, QWidget* parent,
                              Qt::TextFormat format) {
    QLabel* label = colouredLabel(text, font, color, parent, format);
    label->setWordWrap(true);
    return label;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QColor resolved(const TextColor& color) {
    if (const auto* member = std::get_if<PaletteColor>(&color)) return currentPalette().*(*member);
    return std::get<QColor>(color);
}

FittedText fittedText(const QString& text, const QFont& font, double width, double minimumScale) {
    const QFont fitted = shrunkToFit(font, text, width, minimumScale);
    const QFontMetricsF metrics(fitted);
    if (metrics.horizontalAdvance(text) <= width) return {fitted, text};
    return {fitted, metrics.elidedText(text, Qt::ElideRight, width)};
}

void drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    double minimumScale, const QColor& color) {
    const FittedText fitted = fittedText(text, font, rect.width(), minimumScale);
    painter.save();
    painter.setFont(fitted.font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted.text);
    painter.restore();
}

QFont symbolFont(double pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, double pixelSize, QFont::Weight weight,
                 const QColor& color) {
    painter.save();
    painter.setFont(symbolFont(pixelSize, weight));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, symbolGlyph(name));
    painter.restore();
}

SymbolGlyph::SymbolGlyph(std::string name, double pixelSize, TextColor color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), pixelSize_(pixelSize), color_(std::move(color)) {
    const int side = static_cast<int>(std::ceil(pixelSize * 1.3));
    setFixedSize(side, side);
}

void SymbolGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(rect()), name_, pixelSize_, QFont::Normal, resolved(color_));
}

HoverFade::HoverFade(QWidget* owner, double duration)
    : QObject(owner), owner_(owner), duration_(duration), clock_(steadySeconds) {
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (owner_ != nullptr) owner_->update();
        if (clock_() - startedAt_ >= duration_) timer_.stop();
    });
}

void HoverFade::setClock(KitClock clock) { clock_ = clock ? std::move(clock) : KitClock(steadySeconds); }

double HoverFade::level() const {
    const double progress = duration_ > 0 ? std::clamp((clock_() - startedAt_) / duration_, 0.0, 1.0) : 1.0;
    const double to = hovering_ ? 1.0 : 0.0;
    return from_ + (to - from_) * easeInOut(progress);
}

void HoverFade::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    from_ = level();
    hovering_ = hovering;
    startedAt_ = clock_();
    if (owner_ != nullptr && owner_->isVisible()) timer_.start();
    if (owner_ != nullptr) owner_->update();
}

}  // namespace corvanta

namespace corvanta {

ShrinkingLabel::ShrinkingLabel(const QString& text, const QFont& font, double minimumScale, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), minimumScale_(minimumScale) {
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShrinkingLabel::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    updateGeometry();
    update();
    announceNameChange(*this);
}

void ShrinkingLabel::setColor(TextColor color) {
    color_ = std::move(color);
    update();
}

QFont ShrinkingLabel::fittedFont() const {
    return fittedText(text_, font_, contentsRect().width(), minimumScale_).font;
}
QString ShrinkingLabel::shownText() const {
    return fittedText(text_, font_, contentsRect().width(), minimumScale_).text;
}

QSize ShrinkingLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const QMargins margins = contentsMargins();
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + margins.left() + margins.right(),
            static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom()};
}

QSize ShrinkingLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ShrinkingLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawFittedText(painter, QRectF(contentsRect()), text_, font_, minimumScale_, resolved(color_));
}

WrappedLabel::WrappedLabel(const QString& text, const QFont& font, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), maxLines_(maxLines) {
    installKitAccessibility();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedLabel::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    updateGeometry();
    update();
    announceNameChange(*this);
}

void WrappedLabel::setColor(TextColor color) {
    color_ = std::move(color);
    update();
}

QStringList WrappedLabel::linesAt(double width) const {
    if (text_.isEmpty()) return {};
    // A line break in the text starts a new line.
    QString text = text_;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return wrappedLines(text, font_, std::max(1.0, width), maxLines_ > 0 ? maxLines_ : std::numeric_limits<int>::max());
}

int WrappedLabel::heightForWidth(int width) const {
    const auto count = linesAt(width).size();
    return static_cast<int>(std::ceil(QFontMetricsF(font_).lineSpacing() * static_cast<double>(count)));
}

QSize WrappedLabel::sizeHint() const {
    const double natural = QFontMetricsF(font_).horizontalAdvance(text_);
    const int width = static_cast<int>(std::ceil(std::min(natural, 320.0)));
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const { return {0, heightForWidth(std::max(1, width()))}; }

void WrappedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(resolved(color_));
    const double lineSpacing = QFontMetricsF(font_).lineSpacing();
    double y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRectF(0, y, width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineSpacing;
    }
}

}  // namespace corvanta
