#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace corvanta {

// The hotkeys on/off toast: a keyboard badge and "Hotkeys Enabled" / "Hotkeys Disabled" on a dark
// rounded card, with a glow that lights up and a ring that grows and fades on every show.
class HotkeyToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 260;
    static constexpr double kHeight = 80;

    // Seconds on any steady scale; a steady clock unless a test sets another (an empty one restores it).
    using Clock = std::function<double()>;

    explicit HotkeyToastView(QWidget* parent = nullptr);

    void setClock(Clock clock);

    // Shows `isEnabled` and restarts the glow and ring animation (also for an unchanged value).
    void present(bool isEnabled);

    bool showsEnabled() const { return isEnabled_; }
    // Incremented by every present().
    int trigger() const { return trigger_; }
    QColor accentColor() const;
    QString symbolName() const;
    QString label() const;
    // Animation progress since the last present(): 0 … 1 (glow over 0.18 s, ring over 0.9 s).
    double glowProgress() const;
    double pulseProgress() const;
    // The frame timer runs only while the ring and glow move, from a present() until the ring is out.
    bool isAnimating() const { return frameTimer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double elapsed() const;
    bool isMoving() const;

    Clock clock_;
    bool isEnabled_ = true;
    int trigger_ = 0;
    double presentedAt_ = 0;
    QTimer frameTimer_;
};

}  // namespace corvanta
