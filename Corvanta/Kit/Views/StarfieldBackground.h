#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace corvanta {

struct DashboardThemePalette;

// The dashboard's animated background: the look's gradient, three soft glows drifting back and
// forth over 12 s legs, and a faint grid with seeded noise over it.
//
// What does not move is rendered once per (palette, size, pixel ratio): each blurred glow (kept
// small and scaled up as it is drawn, translated per frame) and the grid-and-noise overlay. Everything
// smooth (the gradient and the glows at the frame's drift) is composed on one image at a quarter of
// the device resolution and scaled up once; the grid and noise are then laid over it in soft light,
// only on their own pixels. A frame is thus one scaled blit over the repainted area and a sparse one,
// drawn in narrow bands on the GUI thread.
//
// The glows are soft and slow (40 points over a 12 s leg), so a frame comes only when they have
// moved another two device pixels (a change of a level or two in a pixel's colour): a frame or two
// a second mid-leg, fewer near the turns. A frame repaints
// only where a glow can be, minus what the widgets above it cover (BackdropCover): the sidebar, bars
// and glass panels, and everything inside them, are not painted again for the drift. The frame timer
// runs only while the widget is shown.
class StarfieldBackground : public QWidget {
    Q_OBJECT

public:
    // Seconds on a steady clock; tests inject their own.
    using Clock = std::function<double()>;

    explicit StarfieldBackground(QWidget* parent = nullptr);

    void setClock(Clock clock);

    // True from the first time the widget is shown; the drift then starts.
    bool isAnimating() const { return animationStart_.has_value(); }
    bool isFrameTimerActive() const { return frameTimer_.isActive(); }
    // The wait before the next frame, in milliseconds.
    int frameInterval() const { return frameTimer_.interval(); }
    // What the frame timer does: asks for the repaint of a drift frame and schedules the next one.
    void advanceFrame();
    // Where a drift frame repaints, in this widget's coordinates.
    QRegion frameRegion() const;
    // What the visible BackdropCover widgets stacked above this one cover, in its coordinates.
    QRegion coveredRegion() const;
    // How many times the still layers were rendered.
    std::size_t staticBuilds() const { return staticBuilds_; }

    // Renders the whole background at a drift phase (0 resting … 1 drifted).
    void paintFrame(QPainter& painter, double phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct StillKey {
        std::array<QRgb, 5> colors{};
        QSize size;
        double pixelRatio = 0;
        friend bool operator==(const StillKey&, const StillKey&) = default;
    };
    void ensureStillLayers(const DashboardThemePalette& palette, double pixelRatio);
    void ensureSmoothLayer(const DashboardThemePalette& palette, double pixelRatio, double phase);
    double phaseNow() const;
    // The drift phase over which the furthest-travelling glow moves a frame's step.
    double driftStep() const;
    void scheduleFrame();

    Clock clock_;
    QTimer frameTimer_;
    std::optional<double> animationStart_;
    std::optional<StillKey> stillKey_;
    std::array<QPixmap, 3> glows_;
    QPixmap gridAndNoise_;
    // Where the grid and noise have any colour, by band of a repaint (in this widget's coordinates).
    std::vector<QRegion> gridAndNoiseBands_;
    // The gradient and glows at `smoothPhase_`, at a quarter of the device resolution.
    QImage smooth_;
    std::optional<double> smoothPhase_;
    std::size_t staticBuilds_ = 0;
};

// The blurred glow of starfieldShapes()[index] in the palette's colours, with the blur's reach around
// it, at an eighth of its drawn size in device pixels: the blur leaves no detail to lose, so it is
// scaled up smoothly where it is drawn.
QPixmap renderGlow(std::size_t index, const DashboardThemePalette& palette, double pixelRatio);
// The grid (spacing 140, white at 0.08) and the noise (intensity 0.12, seed 66) over a transparent
// layer of `size`.
QPixmap renderGridAndNoise(QSize size, double pixelRatio);

}  // namespace corvanta
