#pragma once

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <tuple>

#include "Kit/Backdrop.h"
#include "Kit/Views/BackdropCover.h"

class QPainter;

namespace corvanta {

struct DashboardThemePalette;

// A soft drop shadow: colour (with its opacity), blur radius and offset, in logical pixels.
struct ShadowSpec {
    QColor color;
    double radius = 0;
    QPointF offset;
};

// The room a surface keeps around itself inside its widget so that its shadow is not cut off.
QMargins shadowMargins(const ShadowSpec& shadow);

// Blurred rounded-rectangle shadows, made once per (corner radius, blur, colour, pixel ratio) as a
// nine-slice sprite and stretched to any size, so that painting a card costs a few image blits.
// Every soft shadow in the application is painted here. The key is exact and nothing is evicted:
// a caller that animates its shadow quantises the blur and corner radius (the island's go in whole
// points) and puts an animated opacity on the painter (the hotkey toast's glow), so that an
// animation builds a few sprites, not one per frame. The painter's opacity and clip apply as to
// any drawing. The sprites are images rather than pixmaps, so the process-wide cache may outlive
// the application object. Main thread only.
class ShadowCache {
public:
    static ShadowCache& shared();

    void paint(QPainter& painter, const QRectF& shape, double cornerRadius, const ShadowSpec& shadow);

    // Sprites made so far (a warm cache makes none).
    std::size_t builds() const { return builds_; }
    void clear();

private:
    struct Sprite {
        QImage image;
        QColor middle;      // the flat colour inside the corners' reach
        double slice = 0;   // logical width of each corner slice
        double margin = 0;  // how far the shadow reaches beyond the shape
    };
    const Sprite& sprite(double cornerRadius, double radius, const QColor& color, double pixelRatio);

    std::map<std::tuple<double, double, QRgb, double>, Sprite> sprites_;
    std::size_t builds_ = 0;
};

// The layers of a rounded glass surface, back to front: the painted material, the tint, the sheen
// (top-leading → bottom-trailing), an optional highlight wash, then the 1 px outline gradient; the
// shadow goes underneath.
struct GlassLook {
    GlassMaterial material = GlassMaterial::hudWindow;
    QColor tint;
    QColor sheenFrom;
    QColor sheenTo;
    std::optional<QColor> highlight;
    QColor outlineFrom;
    QColor outlineTo;
    ShadowSpec shadow;
    bool lightAppearance = true;
};
GlassLook glassCardLook(const DashboardThemePalette& palette, bool highlighted);
GlassLook glassFieldLook(const DashboardThemePalette& palette);
GlassLook glassPanelLook(const DashboardThemePalette& palette);

// A rounded rectangle standing in for a continuous-corner shape.
QPainterPath glassShape(const QRectF& rect, double cornerRadius);

// Whether a glass fill hides the drifting background under it: its material and tint together let
// at most 3 % through. Over the background's whole drift a pixel changes by less than 30 levels in
// 255, so under such a surface by less than one.
bool glassHidesBackdrop(const GlassLook& look);
bool glassSidebarHidesBackdrop(const DashboardThemePalette& palette);
bool glassBarHidesBackdrop(const DashboardThemePalette& palette);
// The whole pixels inside the rounded surface, its antialiased edge left out.
QRegion glassInterior(const QRectF& rect, double cornerRadius);
void paintGlassSurface(QPainter& painter, const QRectF& rect, double cornerRadius, const GlassLook& look,
                       ShadowCache& shadows = ShadowCache::shared());
void paintGlassSidebar(QPainter& painter, const QRectF& rect, const DashboardThemePalette& palette);
void paintGlassBar(QPainter& painter, const QRectF& rect, const DashboardThemePalette& palette);
// Lines of `width` along the listed edges, filled in borderSoft.
void paintEdgeBorder(QPainter& painter, const QRectF& rect, double width, std::span<const Edge> edges,
                     const DashboardThemePalette& palette);

// A widget that paints one rounded glass surface in its contents rectangle; its contents margins are
// the shadow's room, so layouts set inside it start at the surface's edge. Colours are read from the
// current palette on every paint, so a theme change shows on the next repaint.
class GlassSurface : public QWidget, public BackdropCover {
    Q_OBJECT

public:
    enum class Kind { card, field, panel };
    GlassSurface(Kind kind, double cornerRadius, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // Cards only: the accent wash over the surface.
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // Where the surface is drawn, in widget coordinates.
    QRectF surfaceRect() const { return QRectF(contentsRect()); }
    GlassLook look() const;
    // The surface's interior while the look hides the background.
    QRegion coveredRegion() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMargins();

    Kind kind_;
    double cornerRadius_;
    bool highlighted_ = false;
};

// The glass backdrop of cards (permission cards, setting cards, the profile page's cards).
class GlassCardBackground : public GlassSurface {
    Q_OBJECT
public:
    explicit GlassCardBackground(double cornerRadius, bool highlighted = false, QWidget* parent = nullptr);
};

// The glass backdrop of fields, rows and small buttons. It never takes pointer events: clicks reach
// whatever lies under it.
class GlassFieldBackground : public GlassSurface {
    Q_OBJECT
public:
    explicit GlassFieldBackground(double cornerRadius, QWidget* parent = nullptr);
};

// A glass panel holding the caller's content on top, filling the surface.
class GlassPanel : public GlassSurface {
    Q_OBJECT
public:
    GlassPanel(double cornerRadius, QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

// The translucent background of a header or top bar.
class GlassBarBackground : public QWidget, public BackdropCover {
    Q_OBJECT
public:
    explicit GlassBarBackground(QWidget* parent = nullptr);
    QRegion coveredRegion() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The background of the sidebar column.
class GlassSidebarBackground : public QWidget, public BackdropCover {
    Q_OBJECT
public:
    explicit GlassSidebarBackground(QWidget* parent = nullptr);
    QRegion coveredRegion() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvanta
