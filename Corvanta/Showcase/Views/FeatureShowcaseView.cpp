#include "Showcase/Views/FeatureShowcaseView.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "Foundation/QtText.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"
#include "Storage/StorageManager.h"

namespace corvanta::showcase {

namespace {


// A filled rounded rectangle with a 1-point outline inside its edge.
void paintPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(glassShape(rect, radius), fill);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A blurred disc: full colour up to the blur's reach inside the edge, fading out as far beyond it.
void paintBlurredDisc(QPainter& painter, QPointF centre, double radius, double blur, const QColor& color) {
    const double outer = radius + blur;
    QRadialGradient gradient(centre, outer);
    QColor clear = color;
    clear.setAlphaF(0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(std::max(0.0, (radius - blur) / outer), color);
    gradient.setColorAt(radius / outer, withOpacity(color, 0.5));
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

}  // namespace

QPalette showcaseWindowPalette(const ShowcasePalette& palette) {
    QPalette result;
    const auto opaque = [](QColor color) {
        color.setAlphaF(1);
        return color;
    };
    result.setColor(QPalette::Window, palette.backgroundTop);
    result.setColor(QPalette::WindowText, palette.textPrimary);
    result.setColor(QPalette::Base, opaque(palette.stage));
    result.setColor(QPalette::AlternateBase, palette.selectionSoft);
    result.setColor(QPalette::Text, palette.textPrimary);
    result.setColor(QPalette::Button, opaque(palette.panel));
    result.setColor(QPalette::ButtonText, palette.textPrimary);
    result.setColor(QPalette::Highlight, palette.accentWarm);
    result.setColor(QPalette::HighlightedText, palette.textPrimary);
    result.setColor(QPalette::Mid, palette.textMuted);
    result.setColor(QPalette::Dark, palette.textSecondary);
    result.setColor(QPalette::PlaceholderText, palette.textMuted);
    return result;
}

// ---- FeatureRow ----

FeatureRow::FeatureRow(const DemoFeature& feature, QWidget* parent) : QAbstractButton(parent), id_(feature.id) {
    number_ = new ShowcaseText(numberText(), ShowcaseFont::monoStrong(), &ShowcasePalette::textMuted, 1);
    number_->setFixedWidth(number_->sizeHint().width());
    title_ = new ShowcaseText(QString(), ShowcaseFont::rowTitle(), &ShowcasePalette::textPrimary, 0);
    subtitle_ = new ShowcaseText(QString(), ShowcaseFont::rowDetail(), &ShowcasePalette::textSecondary, 2);
    auto* texts = new QWidget;
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    textLayout->addWidget(title_);
    textLayout->addWidget(subtitle_);
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(number_, 0, Qt::AlignTop);
    layout->addWidget(texts, 1, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(*this);
    makePageTab(*this);
    setTexts(feature);
}

QString FeatureRow::numberText() const { return QString::asprintf("%02d", id_ + 1); }

void FeatureRow::setTexts(const DemoFeature& feature) {
    title_->setText(qt(feature.title));
    subtitle_->setText(qt(feature.subtitle));
    setAccessibleName(qt(feature.title));
    layout()->invalidate();  // the height follows the new texts at once
    updateGeometry();
}

void FeatureRow::setSelectedRow(bool selected) {
    selected_ = selected;
    setTabSelected(*this, selected);
    number_->setColor(selected ? &ShowcasePalette::accentInk : &ShowcasePalette::textMuted);
    update();
}

QSize FeatureRow::sizeHint() const {
    const int width = ShowcaseSidebar::kWidth - 36;
    return {width, layout()->totalHeightForWidth(width)};
}

QSize FeatureRow::minimumSizeHint() const { return sizeHint(); }

void FeatureRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ShowcasePalette& palette = currentPalette();
    paintPanel(painter, QRectF(rect()), 14, selected_ ? palette.selectionSoft : QColor(Qt::transparent),
               selected_ ? withOpacity(palette.accentWarm, 0.35) : palette.border);
}

// ---- ShowcaseSidebar ----

ShowcaseSidebar::ShowcaseSidebar(Motion motion, std::function<void(int)> pin, QWidget* parent)
    : QWidget(parent), motion_(motion) {
    setFixedWidth(kWidth);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 24, 18, 16);
    column->setSpacing(16);

    title_ = new ShowcaseText(QString(), ShowcaseFont::title(), &ShowcasePalette::textPrimary, 0);
    subtitle_ = new ShowcaseText(QString(), ShowcaseFont::subtitle(), &ShowcasePalette::textSecondary, 0);
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(title_);
    header->addWidget(subtitle_);
    column->addLayout(header);

    auto* rowsLayout = new QVBoxLayout;
    rowsLayout->setSpacing(10);
    for (const DemoFeature& feature : features()) {
        auto* row = new FeatureRow(feature);
        connect(row, &QAbstractButton::clicked, this, [pin, id = feature.id] { pin(id); });
        rows_.push_back(row);
        rowsLayout->addWidget(row);
    }
    column->addLayout(rowsLayout);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(6);
    if (motion_.enabled) {
        autoCycling_ = new ShowcaseText(QString(), ShowcaseFont::caption(), &ShowcasePalette::textSecondary, 1);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new DemoPulseDot(&ShowcasePalette::accentTeal, motion_), 0, Qt::AlignVCenter);
        line->addWidget(autoCycling_, 1, Qt::AlignVCenter);
        footer->addLayout(line);
    }
    clickToPin_ = new ShowcaseText(QString(), ShowcaseFont::caption(), &ShowcasePalette::textMuted, 0);
    footer->addWidget(clickToPin_);
    column->addLayout(footer);
    column->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not a Tab stop: it has nothing to operate, and the feature row Tab reaches is scrolled into
    // view.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(content);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    refreshTexts();
}

void ShowcaseSidebar::setSelection(int id) {
    for (FeatureRow* row : rows_) row->setSelectedRow(row->featureId() == id);
}

void ShowcaseSidebar::refreshTexts() {
    title_->setText(qt(uitext::featureDemo()));
    subtitle_->setText(qt(uitext::leftIntroRightLiveDemo()));
    if (autoCycling_ != nullptr) autoCycling_->setText(qt(uitext::autoCyclingFeatures()));
    clickToPin_->setText(qt(uitext::clickAFeatureToPin()));
    const std::vector<DemoFeature> list = features();
    for (FeatureRow* row : rows_) {
        if (row->featureId() >= 0 && static_cast<std::size_t>(row->featureId()) < list.size())
            row->setTexts(list[static_cast<std::size_t>(row->featureId())]);
    }
}

void ShowcaseSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPanel(painter, QRectF(rect()), 22, currentPalette().panel, currentPalette().border);
}

// ---- SceneHost, ShowcaseStage ----

SceneHost::SceneHost(Motion motion, QWidget* parent) : QWidget(parent), motion_(motion) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SceneHost::setKind(DemoKind kind) {
    if (scene_ != nullptr && scene_->kind() == kind) return;
    delete scene_;
    scene_ = makeDemoScene(kind, motion_, this);
    place();
    scene_->show();
}

void SceneHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void SceneHost::place() {
    if (scene_ == nullptr) return;
    const int wanted = scene_->hasHeightForWidth() ? scene_->heightForWidth(width()) : scene_->sizeHint().height();
    scene_->setGeometry(0, 0, width(), std::max(height(), wanted));
}

ShowcaseStage::ShowcaseStage(Motion motion, QWidget* parent) : QWidget(parent), motion_(motion) {
    title_ = new ShowcaseText(QString(), ShowcaseFont::stageTitle(), &ShowcasePalette::textPrimary, 1);
    detail_ = new ShowcaseText(QString(), ShowcaseFont::stageDetail(), &ShowcasePalette::textMuted, 1);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(4);
    headings->addWidget(title_);
    headings->addWidget(detail_);
    badge_ = demoBadge(qt(uitext::liveDemo()), &ShowcasePalette::accentWarm);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addLayout(headings, 1);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    host_ = new SceneHost(motion_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addLayout(header);
    layout->addWidget(host_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ShowcaseStage::setFeature(const DemoFeature& feature) {
    title_->setText(qt(feature.title));
    detail_->setText(qt(uitext::previewTheFlowInMotion()));
    if (auto* badgeText = badge_->findChild<ShowcaseText*>()) {
        badgeText->setText(qt(uitext::liveDemo()));
        badgeText->setFixedSize(badgeText->sizeHint());
    }
    host_->setKind(feature.kind);
}

void ShowcaseStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPanel(painter, QRectF(rect()), 24, currentPalette().stage, currentPalette().border);
}

// ---- FeatureShowcaseView ----

FeatureShowcaseView::FeatureShowcaseView(std::shared_ptr<StorageManager> storage, MainLoop& loop, Options options,
                                         QWidget* parent)
    : QWidget(parent),
      storage_(std::move(storage)),
      options_(options),
      clock_(std::make_unique<FrameClock>(loop)),
      selection_(loop, features().size(), {options.allowsMotion, options.allowAutoAdvance, options.reduceMotion}) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    nameWindow(*this, qt(uitext::featureDemo()));
    // The look is read before any child is built, so everything paints in it from the start.
    if (storage_) applySettings(storage_->settings().dashboardThemeStyle);

    sidebar_ = new ShowcaseSidebar(Motion{clock_.get(), false}, [this](int id) { selection_.pin(id); });
    stage_ = new ShowcaseStage(Motion{clock_.get(), options_.allowsMotion && !options_.reduceMotion});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    layout->addWidget(sidebar_);
    layout->addWidget(stage_, 1);

    selection_.setSelectionChanged([this](int id) { showSelection(id); });
    showSelection(selection_.selection());
    if (storage_) {
        settingsSubscription_ = storage_->subscribeSettings(
            [this](const AppSettings& settings) { applySettings(settings.dashboardThemeStyle); });
    }
}

void FeatureShowcaseView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

FeatureShowcaseView::~FeatureShowcaseView() {
    settingsSubscription_.reset();
    // The children go first: they hold registrations with the frame clock and timers on the loop.
    delete sidebar_;
    delete stage_;
}

void FeatureShowcaseView::applySettings(const std::string& themeStyle) {
    theme_ = themeForDashboardStyle(themeStyle);
    const ShowcasePalette palette = ShowcasePalette::palette(theme_);
    const bool changed = !(palette == currentPalette()) || background_.isNull();
    setCurrentPalette(palette);
    if (changed) {
        background_ = QPixmap();
        setPalette(showcaseWindowPalette(palette));
    }
    if (sidebar_ != nullptr) sidebar_->refreshTexts();
    if (stage_ != nullptr) {
        const std::vector<DemoFeature> list = features();
        const int index = std::clamp(selection_.selection(), 0, static_cast<int>(list.size()) - 1);
        if (!list.empty()) stage_->setFeature(list[static_cast<std::size_t>(index)]);
    }
    update();
}

void FeatureShowcaseView::showSelection(int id) {
    const std::vector<DemoFeature> list = features();
    if (list.empty()) return;
    const int index = std::clamp(id, 0, static_cast<int>(list.size()) - 1);
    sidebar_->setSelection(index);
    stage_->setFeature(list[static_cast<std::size_t>(index)]);
}

QPixmap FeatureShowcaseView::renderBackground(QSize size, qreal pixelRatio, const ShowcasePalette& palette) {
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, palette.backgroundTop);
    gradient.setColorAt(1, palette.backgroundBottom);
    painter.fillRect(area, gradient);
    // The blobs at their resting places (the background never moves in the tour), from the centre.
    const QPointF centre = area.center();
    paintBlurredDisc(painter, centre + QPointF(-110, -120), 160, 90, withOpacity(palette.accentWarm, 0.22));
    paintBlurredDisc(painter, centre + QPointF(170, 180), 140, 100, withOpacity(palette.accentTeal, 0.2));
    // The rotated glow: a disc squeezed to the rectangle's proportions and turned by 8 degrees.
    painter.save();
    painter.translate(centre + QPointF(0, 160));
    painter.rotate(8);
    painter.scale(1, 320.0 / 520.0);
    paintBlurredDisc(painter, QPointF(0, 0), 260, 120, withOpacity(palette.accentGold, 0.16));
    painter.restore();
    return pixmap;
}

void FeatureShowcaseView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (background_.isNull() || background_.deviceIndependentSize().toSize() != size() ||
        background_.devicePixelRatio() != ratio) {
        background_ = renderBackground(size(), ratio, currentPalette());
        ++backgroundBuilds_;
    }
    painter.drawPixmap(0, 0, background_);
    // The panels' shadows fall on the background.
    const QColor shadow = currentPalette().shadow;
    paintShadow(painter, QRectF(sidebar_->geometry()), 22, shadow, 10, QPointF(0, 6));
    paintShadow(painter, QRectF(stage_->geometry()), 24, shadow, 12, QPointF(0, 6));
}

void FeatureShowcaseView::updateShown() {
    const bool shown = isVisible() && !isMinimized();
    clock_->setWindowShown(shown);
    selection_.setShown(shown);
}

void FeatureShowcaseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateShown();
}

void FeatureShowcaseView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    clock_->setWindowShown(false);
    selection_.setShown(false);
}

void FeatureShowcaseView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) updateShown();
}

// Movable by its background.
void FeatureShowcaseView::mousePressEvent(QMouseEvent* event) {
    if (isWindow() && drag_.press(*event, *this)) return event->accept();
    QWidget::mousePressEvent(event);
}

void FeatureShowcaseView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.move(*event, *this)) return event->accept();
    QWidget::mouseMoveEvent(event);
}

void FeatureShowcaseView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.release(*event)) return event->accept();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace corvanta::showcase
