#include "Kit/Views/GlassSurfaces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPolygon>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

namespace {

QColor white(double opacity) { return withOpacity(Qt::white, opacity); }
QColor black(double opacity) { return withOpacity(Qt::black, opacity); }

// How far a blur of `radius` reaches: three standard deviations of half the radius.
double shadowReach(double radius) { return std::ceil(radius * 1.5); }

}  // namespace

QMargins shadowMargins(const ShadowSpec& shadow) {
    if (shadow.radius <= 0 || shadow.color.alpha() == 0) return {};
    const double reach = shadowReach(shadow.radius);
    const auto side = [](double value) { return std::max(0, static_cast<int>(std::ceil(value))); };
    return QMargins(side(reach - shadow.offset.x()), side(reach - shadow.offset.y()), side(reach + shadow.offset.x()),
                    side(reach + shadow.offset.y()));
}

// ---- Shadows ---------------------------------------------------------------------------------

ShadowCache& ShadowCache::shared() {
    static ShadowCache cache;
    return cache;
}

void ShadowCache::clear() { sprites_.clear(); }

const ShadowCache::Sprite& ShadowCache::sprite(double cornerRadius, double radius, const QColor& color,
                                               double pixelRatio) {
    const auto key = std::make_tuple(cornerRadius, radius, color.rgba(), pixelRatio);
    if (const auto found = sprites_.find(key); found != sprites_.end()) return found->second;
    ++builds_;
    Sprite sprite;
    sprite.margin = shadowReach(radius);
    // The blur eats `margin` into the shape too, so a corner slice holds both and the rounding.
    sprite.slice = sprite.margin + std::max(cornerRadius, sprite.margin);
    const double side = 2 * sprite.slice + 1;
    const int pixels = static_cast<int>(std::ceil(side * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelRatio, pixelRatio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QRectF shape(sprite.margin, sprite.margin, side - 2 * sprite.margin, side - 2 * sprite.margin);
        painter.drawRoundedRect(shape, cornerRadius, cornerRadius);
    }
    image = gaussianBlurred(image, radius / 2 * pixelRatio);
    sprite.middle = image.pixelColor(image.width() / 2, image.height() / 2);
    image.setDevicePixelRatio(pixelRatio);
    sprite.image = std::move(image);
    return sprites_.emplace(key, std::move(sprite)).first->second;
}

void ShadowCache::paint(QPainter& painter, const QRectF& shape, double cornerRadius, const ShadowSpec& shadow) {
    if (shadow.radius <= 0 || shadow.color.alpha() == 0 || shape.isEmpty()) return;
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const Sprite& sprite = this->sprite(cornerRadius, shadow.radius, shadow.color, ratio);
    const QRectF target = shape.translated(shadow.offset).adjusted(-sprite.margin, -sprite.margin, sprite.margin,
                                                                    sprite.margin);
    const QRectF whole(0, 0, sprite.image.width(), sprite.image.height());
    painter.save();
    const double s = sprite.slice;
    if (target.width() < 2 * s || target.height() < 2 * s) {
        // Smaller than the corners: the whole sprite squeezed into place.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, sprite.image, whole);
        painter.restore();
        return;
    }
    // Nine slices: corners 1:1, edges stretched along their one-pixel middle (no smoothing needed,
    // every stretched pixel is the same), and the middle, which is one flat colour, filled.
    const double px = s * ratio;
    const double mid = whole.width() - 2 * px;
    double xs[] = {target.left(), target.left() + s, target.right() - s, target.right()};
    double ys[] = {target.top(), target.top() + s, target.bottom() - s, target.bottom()};
    // The slices meet on whole pixels of the device: where two met inside a pixel (a shape at a
    // fractional place, or under a scale), the rasteriser could give that pixel to neither of them
    // and leave a one-pixel seam across the shadow.
    const QTransform& device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale && device.m11() != 0 && device.m22() != 0) {
        const auto snap = [](double& value, double scale, double shift) {
            value = (std::round(value * scale + shift) - shift) / scale;
        };
        for (double& x : xs) snap(x, device.m11(), device.dx());
        for (double& y : ys) snap(y, device.m22(), device.dy());
    }
    const double sx[] = {0, px, px + mid, whole.width()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            if (row == 1 && column == 1) {
                painter.fillRect(to, sprite.middle);
                continue;
            }
            const QRectF from(QPointF(sx[column], sx[row]), QPointF(sx[column + 1], sx[row + 1]));
            painter.drawImage(to, sprite.image, from);
        }
    }
    painter.restore();
}

// ---- Looks -----------------------------------------------------------------------------------

namespace {

// What sets the three rounded surfaces apart: material, sheen opacities (light / dark), shadow.
struct SurfaceRecipe {
    GlassMaterial material;
    double sheenWhiteLight, sheenWhiteDark, sheenBlackLight, sheenBlackDark;
    double shadowOpacity, shadowRadius, shadowDrop;
};

GlassLook lookFrom(const DashboardThemePalette& palette, const SurfaceRecipe& recipe, const QColor& tint) {
    const bool light = palette.usesLightAppearance;
    GlassLook look;
    look.material = recipe.material;
    look.tint = tint;
    look.sheenFrom = white(light ? recipe.sheenWhiteLight : recipe.sheenWhiteDark);
    look.sheenTo = black(light ? recipe.sheenBlackLight : recipe.sheenBlackDark);
    look.shadow = {withOpacity(palette.shadow, recipe.shadowOpacity), recipe.shadowRadius, QPointF(0, recipe.shadowDrop)};
    look.lightAppearance = light;
    return look;
}

}  // namespace

GlassLook glassCardLook(const DashboardThemePalette& palette, bool highlighted) {
    GlassLook look = lookFrom(palette, {GlassMaterial::hudWindow, 0.2, 0.1, 0.08, 0.22, 0.45, 14, 8}, palette.cardTint);
    if (highlighted) look.highlight = withOpacity(palette.accent, 0.18);
    look.outlineFrom = white(0.22);
    look.outlineTo = white(0.06);
    return look;
}

GlassLook glassFieldLook(const DashboardThemePalette& palette) {
    GlassLook look = lookFrom(palette, {GlassMaterial::hudWindow, 0.18, 0.1, 0.08, 0.22, 0.25, 6, 5}, palette.cardTint);
    look.outlineFrom = palette.borderSoft;
    look.outlineTo = palette.borderSoft;
    return look;
}

GlassLook glassPanelLook(const DashboardThemePalette& palette) {
    GlassLook look =
        lookFrom(palette, {GlassMaterial::underWindowBackground, 0.2, 0.12, 0.08, 0.18, 1, 18, 10}, palette.panelTint);
    look.outlineFrom = palette.borderSoft;
    look.outlineTo = palette.borderStrong;
    return look;
}

// ---- Painting --------------------------------------------------------------------------------

QPainterPath glassShape(const QRectF& rect, double cornerRadius) {
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

namespace {

// What of the background shows through fills of these opacities laid one over another.
double transmission(std::initializer_list<double> opacities) {
    double through = 1;
    for (const double opacity : opacities) through *= 1 - std::clamp(opacity, 0.0, 1.0);
    return through;
}

constexpr double kBackdropHidingTransmission = 0.03;

}  // namespace

bool glassHidesBackdrop(const GlassLook& look) {
    return transmission({materialTint(look.material, look.lightAppearance).alphaF(), look.tint.alphaF()}) <=
           kBackdropHidingTransmission;
}

bool glassSidebarHidesBackdrop(const DashboardThemePalette& palette) {
    const bool light = palette.usesLightAppearance;
    const QColor material = materialTint(light ? GlassMaterial::underWindowBackground : GlassMaterial::sidebar, light);
    // The tint's gradient ends in the opaque backgroundBottom: its start lets the most through.
    return transmission({material.alphaF(), 0.98 * palette.sidebarTint.alphaF()}) <= kBackdropHidingTransmission;
}

bool glassBarHidesBackdrop(const DashboardThemePalette& palette) {
    return transmission({materialTint(GlassMaterial::underWindowBackground, palette.usesLightAppearance).alphaF(),
                         palette.barTint.alphaF()}) <= kBackdropHidingTransmission;
}

QRegion glassInterior(const QRectF& rect, double cornerRadius) {
    const QRectF inner = rect.adjusted(1, 1, -1, -1);
    if (inner.isEmpty()) return {};
    const double radius = std::max(0.0, cornerRadius - 1);
    // Pixels whose centre lies in the inset shape: every one of them is wholly inside the surface.
    return QRegion(glassShape(inner, radius).toFillPolygon().toPolygon(), Qt::WindingFill);
}

namespace {

QLinearGradient diagonal(const QRectF& rect, const QColor& from, const QColor& to) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

QLinearGradient vertical(const QRectF& rect, const QColor& from, const QColor& to) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

}  // namespace

void paintGlassSurface(QPainter& painter, const QRectF& rect, double cornerRadius, const GlassLook& look,
                       ShadowCache& shadows) {
    if (rect.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    shadows.paint(painter, rect, cornerRadius, look.shadow);
    // Every layer is the same shape, so filling each one clips it to the shape.
    const QPainterPath shape = glassShape(rect, cornerRadius);
    painter.fillPath(shape, materialTint(look.material, look.lightAppearance));
    painter.fillPath(shape, look.tint);
    painter.fillPath(shape, diagonal(rect, look.sheenFrom, look.sheenTo));
    if (look.highlight) painter.fillPath(shape, diagonal(rect, *look.highlight, Qt::transparent));
    QPen outline(QBrush(diagonal(rect, look.outlineFrom, look.outlineTo)), 1);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(shape, outline);
    painter.restore();
}

void paintGlassSidebar(QPainter& painter, const QRectF& rect, const DashboardThemePalette& palette) {
    const bool light = palette.usesLightAppearance;
    painter.save();
    painter.fillRect(rect, materialTint(light ? GlassMaterial::underWindowBackground : GlassMaterial::sidebar, light));
    painter.setOpacity(0.98);
    painter.fillRect(rect, vertical(rect, palette.sidebarTint, palette.backgroundBottom));
    painter.setOpacity(1);
    QLinearGradient wash(rect.bottomLeft(), rect.topRight());
    wash.setColorAt(0, withOpacity(palette.accent, 0.18));
    wash.setColorAt(1, Qt::transparent);
    painter.fillRect(rect, wash);
    painter.fillRect(rect, vertical(rect, white(light ? 0.12 : 0.05), Qt::transparent));
    painter.restore();
}

void paintGlassBar(QPainter& painter, const QRectF& rect, const DashboardThemePalette& palette) {
    painter.save();
    painter.fillRect(rect, materialTint(GlassMaterial::underWindowBackground, palette.usesLightAppearance));
    painter.fillRect(rect, palette.barTint);
    painter.fillRect(rect, diagonal(rect, white(0.08), withOpacity(palette.accentSoft, 0.08)));
    painter.restore();
}

void paintEdgeBorder(QPainter& painter, const QRectF& rect, double width, std::span<const Edge> edges,
                     const DashboardThemePalette& palette) {
    painter.fillPath(edgeBorderPath(rect, width, edges), palette.borderSoft);
}

// ---- Widgets ---------------------------------------------------------------------------------

GlassSurface::GlassSurface(Kind kind, double cornerRadius, QWidget* parent)
    : QWidget(parent), kind_(kind), cornerRadius_(cornerRadius) {
    updateMargins();
}

void GlassSurface::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void GlassSurface::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
}

GlassLook GlassSurface::look() const {
    const DashboardThemePalette& palette = currentPalette();
    switch (kind_) {
        case Kind::card: return glassCardLook(palette, highlighted_);
        case Kind::field: return glassFieldLook(palette);
        case Kind::panel: return glassPanelLook(palette);
    }
    return glassCardLook(palette, highlighted_);
}

QRegion GlassSurface::coveredRegion() const {
    return glassHidesBackdrop(look()) ? glassInterior(surfaceRect(), cornerRadius_) : QRegion();
}

void GlassSurface::updateMargins() { setContentsMargins(shadowMargins(look().shadow)); }

void GlassSurface::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintGlassSurface(painter, surfaceRect(), cornerRadius_, look());
}

GlassCardBackground::GlassCardBackground(double cornerRadius, bool highlighted, QWidget* parent)
    : GlassSurface(Kind::card, cornerRadius, parent) {
    setHighlighted(highlighted);
}

GlassFieldBackground::GlassFieldBackground(double cornerRadius, QWidget* parent)
    : GlassSurface(Kind::field, cornerRadius, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

GlassPanel::GlassPanel(double cornerRadius, QWidget* content, QWidget* parent)
    : GlassSurface(Kind::panel, cornerRadius, parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content_ != nullptr) layout->addWidget(content_);
}

GlassBarBackground::GlassBarBackground(QWidget* parent) : QWidget(parent) {}

QRegion GlassBarBackground::coveredRegion() const {
    return glassBarHidesBackdrop(currentPalette()) ? QRegion(rect()) : QRegion();
}

void GlassBarBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintGlassBar(painter, QRectF(rect()), currentPalette());
}

GlassSidebarBackground::GlassSidebarBackground(QWidget* parent) : QWidget(parent) {}

QRegion GlassSidebarBackground::coveredRegion() const {
    return glassSidebarHidesBackdrop(currentPalette()) ? QRegion(rect()) : QRegion();
}

void GlassSidebarBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintGlassSidebar(painter, QRectF(rect()), currentPalette());
}

}  // namespace corvanta
