#include "Showcase/Views/DemoWidgets.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "Foundation/Easing.h"
#include "Foundation/GuiKit.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"

namespace corvanta::showcase {

QColor paletteColor(PaletteColor color) { return currentPalette().*color; }

void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color, double radius,
                 QPointF offset) {
    ShadowCache::shared().paint(painter, shape, cornerRadius, ShadowSpec{color, radius, offset});
}

namespace {

// The room kept around a shape for its shadow: the shadow fades out, so its faint outer reach may
// be cut off by the widget's edge.
QMargins shadowRoom(double radius, QPointF offset) {
    if (radius <= 0) return {};
    const double reach = radius * 0.75;
    const auto side = [](double value) { return std::max(0, static_cast<int>(std::ceil(value))); };
    return QMargins(side(reach - offset.x()), side(reach - offset.y()), side(reach + offset.x()), side(reach + offset.y()));
}

QFont systemFont(double pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

void addToColumn(QVBoxLayout* layout, QWidget* child) {
    const QSizePolicy::Policy horizontal = child->sizePolicy().horizontalPolicy();
    if (horizontal == QSizePolicy::Fixed || horizontal == QSizePolicy::Maximum) {
        layout->addWidget(child, 0, Qt::AlignLeft);
    } else {
        layout->addWidget(child);
    }
}

}  // namespace

// ---- LoopFlag, MovingWidget ----

void LoopFlag::start(const Motion& motion) {
    if (isSet() || !motion.active()) return;
    clock_ = motion.clock;
    startedAt_ = clock_->seconds();
}

double LoopFlag::phase() const { return isSet() ? loopPhase(true, clock_->seconds() - startedAt_, period_) : 0; }

MovingWidget::MovingWidget(Motion motion, QWidget* parent) : QWidget(parent), motion_(motion) {}

double MovingWidget::elapsed() const {
    return isMoving() ? motion_.clock->seconds() - appearedAt_ : 0;
}

void MovingWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (motion_.active() && !registration_) {
        appearedAt_ = motion_.clock->seconds();
        registration_ = motion_.clock->add([this] { onFrame(); });
    }
    appeared();
}

void MovingWidget::hideEvent(QHideEvent* event) {
    registration_.reset();
    disappeared();
    QWidget::hideEvent(event);
}

// ---- ShowcaseText, SymbolView ----

ShowcaseText::ShowcaseText(const QString& text, const QFont& font, PaletteColor color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, maxLines == 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(maxLines != 1);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    exposeAsText(*this, [this] { return this->text(); });
}

void ShowcaseText::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void ShowcaseText::setTextProvider(std::function<QString()> provider) {
    provider_ = std::move(provider);
    updateGeometry();
    update();
}

void ShowcaseText::setColor(PaletteColor color) {
    color_ = color;
    update();
}

QColor ShowcaseText::color() const { return fixed_.isValid() ? fixed_ : paletteColor(color_); }

QSize ShowcaseText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    double width = 0;
    const QString shown = text();
    for (const QString& line : shown.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
    const int lines = maxLines_ == 1 ? 1 : static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
    return {static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(metrics.lineSpacing() * lines))};
}

QSize ShowcaseText::minimumSizeHint() const {
    const QFontMetricsF metrics(font_);
    const int height = static_cast<int>(std::ceil(metrics.lineSpacing()));
    return {std::min(sizeHint().width(), 40), height};
}

int ShowcaseText::heightForWidth(int width) const {
    const QFontMetricsF metrics(font_);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap, text());
    double height = bounds.height();
    if (maxLines_ > 1) height = std::min(height, metrics.lineSpacing() * maxLines_);
    return static_cast<int>(std::ceil(height));
}

void ShowcaseText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color());
    if (maxLines_ == 1) {
        const QString shown = QFontMetricsF(font_).elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    } else {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    }
}

SymbolView::SymbolView(std::string name, double pixelSize, QFont::Weight weight, PaletteColor color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), font_(systemFont(pixelSize, weight)), color_(color) {
    const int side = static_cast<int>(std::ceil(pixelSize * 1.3));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(withOpacity(fixed_.isValid() ? fixed_ : paletteColor(color_), opacity_));
    painter.drawText(rect(), Qt::AlignCenter, symbolGlyph(name_));
}

ShowcaseText* label(const QString& text) { return new ShowcaseText(text, ShowcaseFont::caption(), &ShowcasePalette::textMuted, 0); }
ShowcaseText* bodyText(const QString& text) { return new ShowcaseText(text, ShowcaseFont::body(), &ShowcasePalette::textPrimary, 0); }
ShowcaseText* strongText(const QString& text) {
    return new ShowcaseText(text, ShowcaseFont::bodyStrong(), &ShowcasePalette::textPrimary, 0);
}

QWidget* column(int spacing, std::initializer_list<QWidget*> children) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) addToColumn(layout, child);
    return widget;
}

QWidget* row(int spacing, std::initializer_list<QWidget*> children) {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    bool stretches = false;
    for (QWidget* child : children) {
        layout->addWidget(child, 0, Qt::AlignVCenter);
        stretches = stretches || child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    }
    // Without a flexible part the row keeps its items together at its leading edge.
    if (!stretches) layout->addStretch(1);
    return widget;
}

QWidget* flexibleSpace(int minimum) {
    auto* space = new QWidget;
    space->setMinimumWidth(minimum);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    space->setAttribute(Qt::WA_TransparentForMouseEvents);
    return space;
}

// ---- Box, DemoCard, DemoChatBubble, field ----

Box::Box(const BoxLook& look, QMargins padding, QWidget* content, QWidget* parent) : QWidget(parent), look_(look) {
    auto* layout = new QVBoxLayout(this);
    const QMargins room = look.shadowOpacity > 0 ? shadowRoom(look.shadowRadius, look.shadowOffset) : QMargins();
    setContentsMargins(room);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(content);
    setSizePolicy(content->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? QSizePolicy::Expanding
                                                                                      : QSizePolicy::Maximum,
                  QSizePolicy::Preferred);
}

QRectF Box::boxRect() const { return QRectF(contentsRect()); }

void Box::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = boxRect();
    const double radius = look_.capsule ? shape.height() / 2 : look_.radius;
    if (look_.shadowOpacity > 0) {
        paintShadow(painter, shape, radius, withOpacity(currentPalette().shadow, look_.shadowOpacity), look_.shadowRadius,
                    look_.shadowOffset);
    }
    const QColor fill = look_.fill != nullptr ? withOpacity(paletteColor(look_.fill), look_.fillOpacity) : look_.fixedFill;
    painter.fillPath(glassShape(shape, radius), fill);
    if (look_.stroke != nullptr) {
        const double inset = look_.strokeWidth / 2;
        painter.setPen(QPen(paletteColor(look_.stroke), look_.strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), radius, radius);
    }
}

namespace {

// The stroke and shadow shared by cards and bubbles.
struct CardFrame {
    QColor stroke;
    double strokeWidth;
    QColor shadow;
    double shadowRadius;
};

CardFrame cardFrame(bool highlight, const LoopFlag* glow, double highlightWidth, double highShadow, double lowShadow) {
    const ShowcasePalette& palette = currentPalette();
    if (!highlight) return {palette.border, 1, withOpacity(palette.shadow, lowShadow), 4};
    const double opacity = glowStrokeOpacity(glow != nullptr ? glow->phase() : 0);
    return {withOpacity(palette.accentTeal, opacity), highlightWidth, withOpacity(palette.shadow, highShadow), 8};
}

void paintCard(QPainter& painter, const QRectF& shape, double radius, const QColor& fill, const CardFrame& frame) {
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, shape, radius, frame.shadow, frame.shadowRadius, QPointF(0, 4));
    painter.fillPath(glassShape(shape, radius), fill);
    const double inset = frame.strokeWidth / 2;
    painter.setPen(QPen(frame.stroke, frame.strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), radius, radius);
}

// The content of a card or bubble, padded, on a surface painted by `paint`.
class CardSurface : public QWidget {
public:
    CardSurface(std::function<void(QPainter&, const QRectF&)> paint, int padding, QWidget* content)
        : paint_(std::move(paint)) {
        setContentsMargins(shadowRoom(8, QPointF(0, 4)));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint_(painter, QRectF(contentsRect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

}  // namespace

DemoCard::DemoCard(bool highlight, const LoopFlag* glow, QWidget* content, QWidget* parent)
    : QWidget(parent), highlight_(highlight), glow_(glow) {
    setContentsMargins(shadowRoom(8, QPointF(0, 4)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

double DemoCard::strokeOpacity() const {
    return highlight_ ? glowStrokeOpacity(glow_ != nullptr ? glow_->phase() : 0) : -1;
}

QRectF DemoCard::cardRect() const { return QRectF(contentsRect()); }

void DemoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, cardRect(), 16, currentPalette().panel, cardFrame(highlight_, glow_, 1.5, 0.6, 0.3));
}

DemoChatBubble::DemoChatBubble(bool isUser, bool highlight, const LoopFlag* glow, QWidget* content, QWidget* parent)
    : QWidget(parent) {
    bubble_ = new CardSurface(
        [isUser, highlight, glow](QPainter& painter, const QRectF& shape) {
            const ShowcasePalette& palette = currentPalette();
            paintCard(painter, shape, 14, isUser ? palette.selectionSoft : palette.panel,
                      cardFrame(highlight, glow, 1.4, 0.5, 0.25));
        },
        10, content);
    const QMargins room = bubble_->contentsMargins();
    bubble_->setMaximumWidth(360 + room.left() + room.right());
    bubble_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (isUser) layout->addWidget(flexibleSpace(20));
    layout->addWidget(bubble_, 0, Qt::AlignVCenter);
    if (!isUser) layout->addWidget(flexibleSpace(20));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget* demoField(const std::string& icon, const QString& title, QWidget* content) {
    auto* header = row(6, {new SymbolView(icon, 12, QFont::DemiBold, &ShowcasePalette::textMuted), label(title)});
    header->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return column(6, {header, new DemoCard(false, nullptr, content)});
}

// ---- Moving pieces ----

DemoPulseDot::DemoPulseDot(PaletteColor color, Motion motion, QWidget* parent)
    : MovingWidget(motion, parent), color_(color) {
    setFixedSize(8, 8);
}

double DemoPulseDot::scale() const { return dotScale(loopPhase(isMoving(), elapsed(), kPulseDotPeriod)); }
double DemoPulseDot::opacity() const { return dotOpacity(loopPhase(isMoving(), elapsed(), kPulseDotPeriod)); }

namespace {

void paintDot(QPainter& painter, QPointF centre, const QColor& color, double scale, double opacity) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, opacity));
    const double radius = 3 * scale;
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace

void DemoPulseDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintDot(painter, QRectF(rect()).center(), paletteColor(color_), scale(), opacity());
}

ProcessingDots::ProcessingDots(PaletteColor color, Motion motion, QWidget* parent)
    : MovingWidget(motion, parent), color_(color) {
    setFixedSize(3 * 6 + 2 * 4, 8);
}

double ProcessingDots::dotScale(int index) const {
    return showcase::dotScale(loopPhase(isMoving(), elapsed(), kProcessingDotPeriod, index * kProcessingDotStagger));
}

void ProcessingDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < 3; ++i) {
        const double phase = loopPhase(isMoving(), elapsed(), kProcessingDotPeriod, i * kProcessingDotStagger);
        paintDot(painter, QPointF(3 + i * 10, height() / 2.0), paletteColor(color_), showcase::dotScale(phase),
                 dotOpacity(phase));
    }
}

AutoCycleText::AutoCycleText(std::vector<std::string> samples, const QFont& font, Motion motion, QWidget* parent)
    : MovingWidget(motion, parent), cycle_(std::move(samples)), font_(font) {
    assert(!cycle_.samples().empty());
    // With motion off a tick would change nothing, so no timer runs at all.
    if (motion.active()) timer_ = std::make_unique<LoopTimer>(motion.clock->loop());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    exposeAsText(*this, [this] { return currentText(); });
}

AutoCycleText::~AutoCycleText() = default;

QString AutoCycleText::currentText() const {
    const std::string* shown = cycle_.current();
    return shown != nullptr ? QString::fromStdString(*shown) : QString();
}

double AutoCycleText::caretOpacity() const {
    return showcase::caretOpacity(loopPhase(isMoving(), elapsed(), kCaretPeriod));
}

QSize AutoCycleText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    double widest = 0;
    for (const std::string& sample : cycle_.samples())
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(sample)));
    return {static_cast<int>(std::ceil(widest)) + 4 + 6 + 1, static_cast<int>(std::ceil(std::max(12.0, metrics.lineSpacing())))};
}

QSize AutoCycleText::minimumSizeHint() const { return {40, sizeHint().height()}; }

void AutoCycleText::appeared() {
    if (timer_ && !timer_->isActive()) {
        timer_->start(kSampleInterval, [this] {
            cycle_.tick(motionEnabled());
            update();
        });
    }
}

void AutoCycleText::disappeared() {
    if (timer_) timer_->stop();
}

void AutoCycleText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(font_);
    const double caretWidth = 6;
    const double textWidth = std::max(0.0, width() - caretWidth - 4);
    const QString shown = metrics.elidedText(currentText(), Qt::ElideRight, textWidth);
    painter.setFont(font_);
    painter.setPen(currentPalette().textPrimary);
    painter.drawText(QRectF(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    const double caretX = metrics.horizontalAdvance(shown) + 4;
    painter.fillRect(QRectF(caretX, (height() - 12) / 2.0, caretWidth, 12),
                     withOpacity(currentPalette().accentInk, caretOpacity()));
}

VoiceWaveformView::VoiceWaveformView(PaletteColor color, Motion motion, QWidget* parent)
    : MovingWidget(motion, parent), color_(color) {
    setFixedSize(26, 16);
}

double VoiceWaveformView::barHeight(int index) const {
    return waveBarHeight(loopPhase(isMoving(), elapsed(), kWaveBarPeriod, index * kWaveBarStagger));
}

void VoiceWaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(paletteColor(color_), 0.9));
    const double total = 5 * 3 + 4 * 3;
    const double left = (width() - total) / 2;
    for (int i = 0; i < 5; ++i) {
        const double barHeight = this->barHeight(i);
        painter.drawRoundedRect(QRectF(left + i * 6, (height() - barHeight) / 2, 3, barHeight), 1.5, 1.5);
    }
}

// ---- Mock pieces ----

QWidget* demoChatInputBar(std::vector<std::string> samples, Motion motion) {
    auto* content = row(8, {new SymbolView("photo.on.rectangle", 13, QFont::DemiBold, &ShowcasePalette::textMuted),
                            new AutoCycleText(std::move(samples), ShowcaseFont::body(), motion), flexibleSpace(8),
                            new SymbolView("arrow.up.circle.fill", 16, QFont::DemiBold, &ShowcasePalette::accentWarm)});
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    BoxLook look;
    look.radius = 12;
    look.fill = &ShowcasePalette::stage;
    look.stroke = &ShowcasePalette::border;
    return new Box(look, QMargins(10, 8, 10, 8), content);
}

namespace {

// The gradient placeholder of an image, 92 high and as wide as offered, with sparkles in its
// middle.
class ImagePlaceholder : public QWidget {
public:
    ImagePlaceholder() {
        setFixedHeight(92);
        setMinimumWidth(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ShowcasePalette& palette = currentPalette();
        const QRectF shape(rect());
        QLinearGradient gradient(shape.topLeft(), shape.bottomRight());
        gradient.setColorAt(0, withOpacity(palette.accentTeal, 0.35));
        gradient.setColorAt(0.5, withOpacity(palette.accentWarm, 0.3));
        gradient.setColorAt(1, withOpacity(palette.accentGold, 0.25));
        painter.fillPath(glassShape(shape, 12), gradient);
        painter.setPen(QPen(palette.border, 1));
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setFont(systemFont(14, QFont::DemiBold));
        painter.setPen(withOpacity(palette.accentInk, 0.7));
        painter.drawText(shape, Qt::AlignCenter, symbolGlyph("sparkles"));
    }
};

}  // namespace

QWidget* demoImagePreview(const QString& caption) {
    auto* preview = column(6, {new ImagePlaceholder, label(caption)});
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return preview;
}

QWidget* demoBadge(const QString& text, PaletteColor color) {
    auto* content = new ShowcaseText(text, ShowcaseFont::caption(), color, 1);
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    content->setFixedSize(content->sizeHint());
    BoxLook look;
    look.capsule = true;
    look.fill = color;
    look.fillOpacity = 0.18;
    return new Box(look, QMargins(10, 4, 10, 4), content);
}

QWidget* demoTag(const QString& text) {
    auto* content = new ShowcaseText(text, ShowcaseFont::caption(), &ShowcasePalette::textSecondary, 1);
    content->setFixedSize(content->sizeHint());
    BoxLook look;
    look.capsule = true;
    look.fill = &ShowcasePalette::selection;
    return new Box(look, QMargins(8, 4, 8, 4), content);
}

QWidget* toolboxChip(const std::string& icon, const QString& title) {
    auto* symbol = new SymbolView(icon, 12, QFont::DemiBold, &ShowcasePalette::accentInk);
    auto* text = new ShowcaseText(title, ShowcaseFont::caption(), &ShowcasePalette::textMuted, 1);
    text->setFixedSize(text->sizeHint());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    BoxLook look;
    look.radius = 10;
    look.fill = &ShowcasePalette::panel;
    return new Box(look, QMargins(6, 4, 6, 4), content);
}

QWidget* toolboxView(bool showsCustom) {
    auto* chips = new QWidget;
    auto* layout = new QHBoxLayout(chips);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(toolboxChip("sparkles", QStringLiteral("Ask")));
    layout->addWidget(toolboxChip("wand.and.rays", QStringLiteral("Polish")));
    layout->addWidget(toolboxChip("character.book.closed", QStringLiteral("Translate")));
    if (showsCustom) layout->addWidget(toolboxChip("wrench.and.screwdriver", QStringLiteral("Custom")));
    chips->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    BoxLook look;
    look.radius = 14;
    look.fill = &ShowcasePalette::stage;
    look.stroke = &ShowcasePalette::border;
    look.shadowOpacity = 1;
    look.shadowRadius = 8;
    look.shadowOffset = QPointF(0, 5);
    auto* box = new Box(look, QMargins(8, 8, 8, 8), chips);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setFixedSize(box->sizeHint());
    return box;
}

namespace {

class MicBadgeView : public QWidget {
public:
    MicBadgeView() { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = currentPalette().accentWarm;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(accent, 0.2));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(systemFont(15, QFont::Normal));
        painter.setPen(accent);
        painter.drawText(rect(), Qt::AlignCenter, symbolGlyph("mic.fill"));
    }
};

class Circle : public QWidget {
public:
    Circle(int side, QColor color) : color_(color) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

}  // namespace

QWidget* micBadge() { return new MicBadgeView; }

QWidget* notchBar(std::function<QString()> title, const QString& subtitle) {
    auto* titleText = new ShowcaseText(QString(), ShowcaseFont::caption(), &ShowcasePalette::textPrimary, 1);
    titleText->setTextProvider(std::move(title));
    titleText->setFixedColor(Qt::white);
    auto* subtitleText = new ShowcaseText(subtitle, ShowcaseFont::caption(), &ShowcasePalette::textPrimary, 1);
    subtitleText->setFixedColor(withOpacity(Qt::white, 0.7));
    auto* stack = new SymbolView("rectangle.stack.fill", 13, QFont::Normal, &ShowcasePalette::textPrimary);
    stack->setFixedColor(withOpacity(Qt::white, 0.8));
    auto* texts = column(2, {titleText, subtitleText});
    auto* content = row(10, {new Circle(8, withOpacity(Qt::white, 0.2)), texts, flexibleSpace(), stack});
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    BoxLook look;
    look.radius = 16;
    look.fixedFill = withOpacity(Qt::black, 0.78);
    return new Box(look, QMargins(12, 8, 12, 8), content);
}

DemoListRow::DemoListRow(Kind kind, const QString& name, const LoopFlag* active, QWidget* parent)
    : QWidget(parent), kind_(kind), active_(active) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8 + (kind == Kind::note ? 14 : 0), 6);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(kind == Kind::file ? "doc.text" : "note.text", 10, QFont::Normal,
                                     &ShowcasePalette::textMuted),
                      0, Qt::AlignVCenter);
    layout->addWidget(new ShowcaseText(name, ShowcaseFont::caption(), &ShowcasePalette::textSecondary, 1), 0,
                      Qt::AlignVCenter);
    layout->addWidget(flexibleSpace());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool DemoListRow::showsSparkles() const { return kind_ == Kind::note && active_ != nullptr && active_->isSet(); }

QColor DemoListRow::fill() const {
    const ShowcasePalette& palette = currentPalette();
    const double phase = active_ != nullptr ? active_->phase() : 0;
    const auto channel = [phase](double from, double to) { return static_cast<float>(mix(from, to, phase)); };
    return QColor::fromRgbF(channel(palette.panel.redF(), palette.selection.redF()),
                            channel(palette.panel.greenF(), palette.selection.greenF()),
                            channel(palette.panel.blueF(), palette.selection.blueF()),
                            channel(palette.panel.alphaF(), palette.selection.alphaF()));
}

void DemoListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(glassShape(QRectF(rect()), 10), fill());
    if (showsSparkles()) {
        painter.setFont(systemFont(10, QFont::Normal));
        painter.setPen(currentPalette().accentWarm);
        painter.drawText(QRectF(width() - 8 - 13, 0, 13, height()), Qt::AlignCenter, symbolGlyph("sparkles"));
    }
}

}  // namespace corvanta::showcase
