#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string>

#include "Foundation/Easing.h"
#include "Input/HudStyle.h"
#include "Kit/Views/GlassSurfaces.h"

class QPainter;

// Drawing of the input HUD card and its parts, shared by the live card and the settings preview.
// Every animated value is passed in (a phase, an angle, the seconds since a start), so a frame is a
// pure function of its inputs; the views own the clocks.
namespace corvanta::hud {

// Ease-out over 0 … 1 (the shared curves, mix() and oscillation(), are in Foundation/Easing.h).
double easeOut(double t);

// The card background: colour fill, optional image, sheen, pulsing border, highlight and the
// turning glow along the edge.
struct HudBackgroundLook {
    QImage backgroundImage;  // null: none
    QColor background;
    QColor border;
    QColor glow;
    double pulse = 0;         // 0 … 1 between the resting and the pulsed border
    double cornerRadius = 16;
    double glowAngle = 0;     // start angle of the glow gradient, degrees clockwise
};
void paintHudBackground(QPainter& painter, const QRectF& rect, const HudBackgroundLook& look);

// The start angle of the glow: one turn every 4 s, for a time in seconds since 1 January 2001.
double glowAngleAt(double seconds);

// The state orb: rings, the turning gradient ring, the pulsing outer ring, the dictation start
// burst and the centre (voice bars, custom symbol or the state icon).
inline constexpr double kOrbSize = 38;
struct TechOrbLook {
    std::string iconName;
    bool showsWaveform = false;
    double rotation = 0;  // degrees
    double pulse = 0;     // 0 … 1
    std::optional<double> burstElapsed;  // seconds since the start burst began; none: no burst
    double waveformElapsed = 0;          // seconds since the voice bars came on screen
    QColor accent;
    std::optional<HudSymbolContent> customSymbol;
};
void paintTechOrb(QPainter& painter, const QPointF& centre, const TechOrbLook& look);

// The whole card: orb, title, optional subtitle and transcript over the background, with its
// shadow. `cardRect` is the card's own frame (the shadow falls outside it).
struct HudCardLook {
    HudBackgroundLook background;
    TechOrbLook orb;
    QColor text;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> transcript;
    ShadowSpec shadow;  // painted by the kit's ShadowCache
};
inline constexpr double kCardWidth = 384;
inline constexpr double kCardCornerRadius = 16;
// The card's height for its content: the orb row, the transcript line when present, and padding.
double hudCardHeight(const HudCardLook& look);
void paintHudCard(QPainter& painter, const QRectF& cardRect, const HudCardLook& look);
// Paints a card `cardWidth` wide, centred in `area` and scaled about the centre by `scale`.
void paintCentredHudCard(QPainter& painter, const QRectF& area, double cardWidth, double scale,
                         const HudCardLook& look);

// The transcript as it is drawn: at most two lines of at most 200 pt, the rest elided.
QStringList transcriptLines(const QString& transcript);

}  // namespace corvanta::hud

namespace corvanta::hud {

// The orb's motion as view state: a pulse (the orb's outer ring and the card border, 1.2 s legs)
// and the gradient ring turning once per period, both started at a given time.
class OrbMotion {
public:
    // Pulsing and turning once every `periodSeconds`, from `now` on.
    void start(double now, double periodSeconds);
    // At rest: no pulse, the ring at 0°.
    void stop();

    bool isPulsing() const { return pulsing_; }
    double period() const { return period_; }  // 0 at rest
    double pulse(double now) const;
    double rotation(double now) const;

private:
    bool pulsing_ = false;
    double period_ = 0;
    double startedAt_ = 0;
};

// Seconds since 1 January 2001 on the wall clock: the time base of the HUD's animations.
double hudSecondsNow();

}  // namespace corvanta::hud
