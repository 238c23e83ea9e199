#include "Notch/Views/NotchIslandView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/Easing.h"
#include "Foundation/GuiKit.h"
#include "Foundation/ImageKit.h"
#include "Foundation/MainLoop.h"
#include "Foundation/QtText.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchShellParts.h"
#include "Notch/Views/NotchTabParts.h"
#include "Storage/StorageManager.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr double kHeaderRowTop = 4;
constexpr double kHeaderRowHeight = 44;
constexpr double kSideInset = 12;
constexpr double kSpacing = 6;
constexpr double kControlSize = 32;
constexpr double kPinWidth = 16;
constexpr double kShadowOffset = 10;
constexpr double kTapSlop = 4;

QString noModulesText(bool english) {
    return english ? QStringLiteral("No modules enabled.") : QStringLiteral("暂无启用模块。");
}

}  // namespace

// What identifies the picture shown: its file, modification time and size.
struct NotchIslandView::BackgroundKey {
    std::optional<fs::path> path;
    fs::file_time_type modified{};
    std::uintmax_t size = 0;

    friend bool operator==(const BackgroundKey&, const BackgroundKey&) = default;
};

// The expanded island's layer: laid out at the expanded size, centred at the top of the view, so
// the springing panel reveals it rather than squeezing it. It paints the header's status bar and
// the "no modules" text; its empty places pass clicks on to the island.
class NotchIslandView::ExpandedLayer final : public QWidget {
public:
    explicit ExpandedLayer(NotchIslandView& view) : QWidget(&view), view_(view) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const NotchTheme::Palette palette = NotchTheme::currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accent);
        painter.drawRoundedRect(QRectF(kSideInset, kHeaderRowTop + kHeaderRowHeight / 2 - 8, 4, 16), 2, 2);
        if (view_.appearance_.modules.empty()) {
            painter.setPen(palette.textSecondary);
            painter.setFont(systemPixelFont(12, QFont::Medium));
            const QRectF content(0, kHeaderHeight, width(), std::max(0.0, height() - kHeaderHeight));
            painter.drawText(content.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                             noModulesText(view_.appearance_.isEnglish));
        }
    }

private:
    NotchIslandView& view_;
};

NotchIslandView::NotchIslandView(NotchIslandModel& model, NotchAssistantModel& assistantModel, NotchContext context,
                                 NotchShellActions actions, QWidget* parent)
    : QWidget(parent), model_(model), assistantModel_(assistantModel), context_(std::move(context)),
      actions_(std::move(actions)), backgroundKey_(std::make_shared<BackgroundKey>()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    expanded_ = new ExpandedLayer(*this);
    expanded_->hide();

    const auto secondary = [] { return NotchTheme::currentPalette().textSecondary; };
    pin_ = new NotchSymbolButton("pin", 14, QSizeF(kPinWidth, kControlSize), [this] {
        const NotchTheme::Palette palette = NotchTheme::currentPalette();
        return model_.mode.value() == NotchIslandMode::expandedPinned ? palette.accent : palette.textSecondary;
    }, expanded_);
    connect(pin_, &QAbstractButton::clicked, this, [this] { model_.togglePin(); });
    restore_ = new NotchSymbolButton("arrow.clockwise", 14, QSizeF(kControlSize, kControlSize), secondary, expanded_);
    connect(restore_, &QAbstractButton::clicked, this, [this] { restoreDefaultBackground(); });
    dashboard_ =
        new NotchSymbolButton("arrow.up.forward.app.fill", 14, QSizeF(kControlSize, kControlSize), secondary, expanded_);
    dashboard_->setToolTip(QStringLiteral("Open Dashboard"));
    connect(dashboard_, &QAbstractButton::clicked, this, [this] {
        if (context_.openDashboard) context_.openDashboard();
    });

    const auto currentSize = [this] { return model_.expandedSize.value(); };
    const auto onResize = [this](const QSizeF& size) {
        if (actions_.onResize) actions_.onResize(size);
    };
    for (const NotchResizeEdge edge : {NotchResizeEdge::left, NotchResizeEdge::right, NotchResizeEdge::bottom}) {
        auto* handle = new NotchResizeHandle(edge, currentSize, onResize, [this] { model_.togglePin(); }, this);
        handle->hide();
        handles_[edge] = handle;
    }

    subscriptions_.push_back(model_.mode.subscribe([this](NotchIslandMode mode) { modeChanged(mode); }));
    subscriptions_.push_back(model_.expandedSize.subscribe([this](const QSizeF&) { layoutParts(); }));
    subscriptions_.push_back(model_.backgroundImage.subscribe([this](const QImage&) { update(); }));
    if (context_.storage) {
        subscriptions_.push_back(
            context_.storage->subscribeSettings([this](const AppSettings& settings) { applySettings(settings); }));
    } else {
        applyAppearance(NotchAppearance{}, true);
    }
}

NotchIslandView::~NotchIslandView() { subscriptions_.clear(); }

QPainterPath NotchIslandView::islandShape(const QSizeF& size, double cornerRadius) {
    QPainterPath path;
    const double radius = std::min({cornerRadius, size.width() / 2, size.height() / 2});
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return path;
}

double NotchIslandView::expansionProgress() const {
    const double target = expanded_->height();
    if (target <= NotchLayoutEngine::kCollapsedHeight) return isExpanded(model_.mode.value()) ? 1.0 : 0.0;
    return std::clamp((height() - NotchLayoutEngine::kCollapsedHeight) / (target - NotchLayoutEngine::kCollapsedHeight),
                      0.0, 1.0);
}

double NotchIslandView::cornerRadius() const {
    return mix(kCollapsedCornerRadius, kExpandedCornerRadius, expansionProgress());
}

// ---- Settings -----------------------------------------------------------------------------------

void NotchIslandView::applySettings(const AppSettings& settings) {
    const NotchAppearance appearance = notchAppearance(settings);
    const AppLanguage language = uitext::currentLanguage();
    const bool lookChanged = appearanceSet_ && (appearance.style != appearance_.style ||
                                                appearance.isEnglish != appearance_.isEnglish ||
                                                language != contentLanguage_);
    if (!appearanceSet_ || !(appearance == appearance_)) applyAppearance(appearance, !appearanceSet_);
    contentLanguage_ = language;
    if (lookChanged) rebuildLookBoundContents();
    // The island's window is named as the island is, in the interface language.
    if (window() != this) nameForTools(*window(), qt(uitext::notchIsland()));
    // The picture's file keeps its name when a new picture is stored: the queue compares the file.
    loadBackgroundImage();
}

void NotchIslandView::applyAppearance(const NotchAppearance& appearance, bool initial) {
    const bool modulesChanged = initial || appearance.modules != appearance_.modules;
    const bool languageChanged = initial || appearance.isEnglish != appearance_.isEnglish;
    appearance_ = appearance;
    appearanceSet_ = true;
    NotchTheme::setCurrentStyle(appearance.style);
    NotchTheme::setPanelOpacity(appearance.opacity);
    if (languageChanged) {
        restore_->setToolTip(appearance.isEnglish ? QStringLiteral("Restore default background")
                                                  : QStringLiteral("恢复默认背景"));
        pin_->setAccessibleName(appearance.isEnglish ? QStringLiteral("Pin") : QStringLiteral("固定"));
    }
    // The tab buttons carry their names in the interface language.
    if (modulesChanged || languageChanged) {
        rebuildTabButtons();
        selectTab(repairedSelection(selectedTab_, appearance_.modules));
        layoutParts();
    }
    update();
}

void NotchIslandView::rebuildTabButtons() {
    for (auto& [tab, button] : tabButtons_) delete button;
    tabButtons_.clear();
    for (const NotchTab tab : appearance_.modules) {
        auto* button = new NotchTabButton(tab, expanded_);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        button->show();
        tabButtons_[tab] = button;
    }
}

void NotchIslandView::selectTab(NotchTab tab) {
    selectedTab_ = tab;
    for (auto& [buttonTab, button] : tabButtons_) button->setSelectedTab(buttonTab == tab);
    showSelectedContent();
}

void NotchIslandView::setTabContent(NotchTab tab, TabFactory factory) {
    factories_[tab] = std::move(factory);
    if (auto found = contents_.find(tab); found != contents_.end()) {
        delete found->second.data();
        contents_.erase(found);
    }
    showSelectedContent();
}

void NotchIslandView::showSelectedContent() {
    const bool offered = std::find(appearance_.modules.begin(), appearance_.modules.end(), selectedTab_) !=
                         appearance_.modules.end();
    if (offered && !contents_[selectedTab_]) {
        auto factory = factories_.find(selectedTab_);
        QWidget* content = factory != factories_.end() && factory->second ? factory->second(expanded_)
                                                                           : new NotchPlaceholderView(selectedTab_, expanded_);
        content->setParent(expanded_);
        contents_[selectedTab_] = content;
    }
    for (auto& [tab, content] : contents_) {
        if (content) content->setVisible(offered && tab == selectedTab_);
    }
    layoutParts();
}

void NotchIslandView::rebuildLookBoundContents() {
    // The tabs take their texts and label colours when they are built; after a change of look or
    // language they are built again (the visible one at once, the others when next shown). The
    // assistant and the notes hold what the user is typing: they re-apply the look in place. An
    // old tab goes later, as the settings change may come from inside one of its own handlers.
    for (auto it = contents_.begin(); it != contents_.end();) {
        if (auto* follower = dynamic_cast<NotchLookFollower*>(it->second.data())) {
            follower->applyLook(appearance_.isEnglish);
            ++it;
            continue;
        }
        if (QWidget* old = it->second.data()) {
            old->hide();
            old->deleteLater();
        }
        it = contents_.erase(it);
    }
    showSelectedContent();
}

QWidget* NotchIslandView::currentContent() const {
    auto found = contents_.find(selectedTab_);
    if (found == contents_.end() || !found->second || !found->second->isVisibleTo(expanded_)) return nullptr;
    return found->second;
}

bool NotchIslandView::showsNoModules() const { return appearance_.modules.empty(); }

// ---- Mode and layout ------------------------------------------------------------------------------

void NotchIslandView::modeChanged(NotchIslandMode mode) {
    const bool expandedNow = isExpanded(mode);
    if (expandedNow && !wasExpanded_) selectTab(repairedSelection(selectedTab_, appearance_.modules));
    wasExpanded_ = expandedNow;
    expanded_->setVisible(expandedNow);
    for (auto& [edge, handle] : handles_) handle->setVisible(expandedNow);
    pin_->setSymbol(mode == NotchIslandMode::expandedPinned ? "pin.fill" : "pin");
    layoutParts();
    update();
}

void NotchIslandView::layoutParts() {
    const QSizeF stored = model_.expandedSize.value();
    const QSizeF layerSize = NotchLayoutEngine::isStoredSize(stored) ? stored : QSizeF(size());
    const double layerWidth = layerSize.width();
    expanded_->setGeometry(QRectF((width() - layerWidth) / 2, 0, layerWidth, layerSize.height()).toRect());

    // Leading: the status bar, then the first four tabs.
    const double tabTop = kHeaderRowTop + (kHeaderRowHeight - NotchTabButton::kHeight) / 2;
    double x = kSideInset + 4 + kSpacing;
    for (const NotchTab tab : primaryModules(appearance_.modules)) {
        tabButtons_[tab]->move(QPointF(x, tabTop).toPoint());
        x += NotchTabButton::kWidth + kSpacing;
    }
    // Trailing, from the right edge: dashboard, restore, pin, then the overflow tabs before them.
    const double controlTop = kHeaderRowTop + (kHeaderRowHeight - kControlSize) / 2;
    double right = layerWidth - kSideInset;
    for (NotchSymbolButton* control : {dashboard_, restore_, pin_}) {
        right -= control->width();
        control->move(QPointF(right, controlTop).toPoint());
        right -= kSpacing;
    }
    const std::vector<NotchTab> overflow = overflowModules(appearance_.modules);
    for (auto tab = overflow.rbegin(); tab != overflow.rend(); ++tab) {
        right -= NotchTabButton::kWidth;
        tabButtons_[*tab]->move(QPointF(right, tabTop).toPoint());
        right -= kSpacing;
    }

    const QRect contentRect = QRectF(0, kHeaderHeight, layerWidth, std::max(0.0, layerSize.height() - kHeaderHeight))
                                  .toRect();
    for (auto& [tab, content] : contents_) {
        if (content) content->setGeometry(contentRect);
    }

    const int thickness = static_cast<int>(NotchResizeHandle::kThickness);
    handles_[NotchResizeEdge::left]->setGeometry(0, 0, thickness, height());
    handles_[NotchResizeEdge::right]->setGeometry(width() - thickness, 0, thickness, height());
    handles_[NotchResizeEdge::bottom]->setGeometry(thickness, height() - thickness, std::max(0, width() - 2 * thickness),
                                                   thickness);
    for (auto& [edge, handle] : handles_) handle->raise();
}

QRectF NotchIslandView::notchGapRect() const {
    const QRectF layer(expanded_->geometry());
    return {layer.center().x() - kNotchGapWidth / 2, layer.top() + kHeaderRowTop, kNotchGapWidth, kHeaderRowHeight};
}

QRectF NotchIslandView::statusBarRect() const {
    const QRectF layer(expanded_->geometry());
    return {layer.left() + kSideInset, layer.top() + kHeaderRowTop + kHeaderRowHeight / 2 - 8, 4, 16};
}

QWidget* NotchIslandView::tabButton(NotchTab tab) const {
    auto found = tabButtons_.find(tab);
    return found == tabButtons_.end() ? nullptr : found->second;
}
QWidget* NotchIslandView::expandedLayer() const { return expanded_; }
QWidget* NotchIslandView::pinButton() const { return pin_; }
QWidget* NotchIslandView::restoreButton() const { return restore_; }
QWidget* NotchIslandView::dashboardButton() const { return dashboard_; }
QWidget* NotchIslandView::resizeHandle(NotchResizeEdge edge) const { return handles_.at(edge); }

void NotchIslandView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

// ---- Pointer --------------------------------------------------------------------------------------

void NotchIslandView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!importingAttachment_) model_.setHovering(true);
}

void NotchIslandView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!importingAttachment_) model_.setHovering(false);
}

void NotchIslandView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressPosition_ = event->globalPosition();
    event->accept();
}

void NotchIslandView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressPosition_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QPointF moved = event->globalPosition() - *pressPosition_;
    pressPosition_.reset();
    event->accept();
    // A tap on any place the controls do not take toggles the pin, in either size.
    if (std::hypot(moved.x(), moved.y()) <= kTapSlop) model_.togglePin();
}

// ---- Background picture -------------------------------------------------------------------------

void NotchIslandView::loadBackgroundImage() {
    if (!context_.storage) return;
    std::optional<fs::path> path = context_.storage->notchBackgroundImageURL();
    MainLoop* loop = context_.loop;
    if (loop == nullptr) return;
    backgroundQueue_.async([path = std::move(path), shown = backgroundKey_, link = loop->link(),
                            alive = std::weak_ptr<int>(alive_), model = &model_] {
        BackgroundKey key;
        if (path) {
            std::error_code error;
            key.path = path;
            key.modified = fs::last_write_time(*path, error);
            key.size = fs::file_size(*path, error);
            if (error) key = BackgroundKey{};
        }
        if (key == *shown) return;
        *shown = key;
        QImage image;
        if (key.path) {
            if (Expected<std::string> bytes = readFile(*key.path)) {
                if (Expected<QImage> decoded = decodeThumbnail(*bytes, ImageBound::maxSide(kBackgroundPixelBound)))
                    image = *decoded;
            }
        }
        link->post([alive, model, image] {
            if (alive.lock()) model->backgroundImage.set(image);
        });
    });
}

void NotchIslandView::restoreDefaultBackground() {
    if (context_.storage) context_.storage->removeNotchBackgroundImage();
    loadBackgroundImage();
}

// ---- Painting -------------------------------------------------------------------------------------

const QImage& NotchIslandView::scaledBackground() {
    const QImage& picture = model_.backgroundImage.value();
    if (picture.isNull()) {
        scaledBackground_ = QImage();
        return scaledBackground_;
    }
    const QSize area = expansionProgress() > 0 ? expanded_->size() : size();
    if (scaledBackgroundKey_ != std::make_pair(picture.cacheKey(), area)) {
        scaledBackgroundKey_ = {picture.cacheKey(), area};
        scaledBackground_ = picture.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    return scaledBackground_;
}

void NotchIslandView::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    const double opacity = NotchTheme::panelOpacity();
    const double progress = expansionProgress();
    const double radius = cornerRadius();
    const QRectF bounds(rect());
    const QPainterPath shape = islandShape(bounds.size(), radius);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The shadow shows only outside the island's shape (below its corners) within the window. It
    // is black at the look's shadow opacity, which the painter applies, so every look shares its
    // sprites; its blur and corner radius follow the springing panel in whole points, so an expand
    // or collapse builds at most one sprite per step of either (20 in all), not one per frame.
    painter.save();
    QPainterPath outside;
    outside.addRect(bounds);
    painter.setClipPath(outside.subtracted(shape));
    painter.setOpacity(palette.shadow.alphaF());
    const double blur = std::round(mix(kCollapsedShadowRadius, kExpandedShadowRadius, progress));
    ShadowCache::shared().paint(painter, bounds, std::round(radius),
                                {QColor(Qt::black), blur, QPointF(0, kShadowOffset)});
    painter.restore();

    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, withOpacity(palette.background, opacity));
    if (const QImage& picture = scaledBackground(); !picture.isNull()) {
        // Scaled to fill the island, centred; while the island springs open it is scaled once
        // to the expanded size and revealed, not scaled anew every frame. A scrim keeps the
        // content readable.
        const QRectF area = progress > 0 ? QRectF(expanded_->geometry()) : bounds;
        painter.drawImage(QPointF(area.center().x() - picture.width() / 2.0, area.center().y() - picture.height() / 2.0),
                          picture);
        painter.fillPath(shape, withOpacity(palette.imageScrim, opacity));
    }
    painter.restore();

    const QPainterPath outline = islandShape(bounds.size(), radius).translated(0, 0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(palette.border, opacity), 1));
    painter.drawPath(outline);
    QLinearGradient rim(bounds.topLeft(), bounds.bottomRight());
    rim.setColorAt(0, withOpacity(palette.highlight, opacity * 0.6));
    rim.setColorAt(1, Qt::transparent);
    painter.setPen(QPen(QBrush(rim), 1));
    painter.drawPath(outline);

    // The collapsed row fades out as the island grows: status bar, soft dot, faint dot.
    if (progress < 1) {
        painter.setOpacity(1 - progress);
        painter.setPen(Qt::NoPen);
        const double rowWidth = 28 + 8 + 5 + 8 + 5;
        const double left = bounds.center().x() - rowWidth / 2;
        const double middle = std::min(bounds.center().y(), NotchLayoutEngine::kCollapsedHeight / 2);
        painter.setBrush(palette.accent);
        painter.drawRoundedRect(QRectF(left, middle - 2.5, 28, 5), 2.5, 2.5);
        painter.setBrush(palette.accentSoft);
        painter.drawEllipse(QRectF(left + 36, middle - 2.5, 5, 5));
        painter.setBrush(withOpacity(palette.textSecondary, 0.5));
        painter.drawEllipse(QRectF(left + 49, middle - 2.5, 5, 5));
    }
}

}  // namespace corvanta
